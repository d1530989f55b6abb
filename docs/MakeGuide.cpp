// Renders the user's guide (Markdown) into Guida.pdf with Qt's own text layout, with the
// pictures of the windows that cartuvia-guideshots took.
//
// A figure (FigureLine.h), e.g. "![La finestra di accesso](finestra:accesso#txtPassword,cmdOK)",
// becomes the picture, and below it its caption, numbered, followed by what each numbered mark
// on it stands for: the words a reader who cannot see the picture reads in its place.
#include "FigureLine.h"

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextLayout>
#include <QTextObjectInterface>
#include <QUrl>
#include <cstdio>
#include <memory>

namespace {

struct Picture {
    QString file;
    QStringList marks; // what mark 1, 2, ... stands for
};

// shots.tsv: "picture NAME FILE WIDTH HEIGHT" and "mark NAME NUMBER OBJECT ... LABEL" lines.
QHash<QString, Picture> readShots(const QString &folder, QString *error) {
    QHash<QString, Picture> out;
    QFile f(folder + QStringLiteral("/shots.tsv"));
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("impossibile leggere ") + f.fileName();
        return out;
    }
    for (const QString &line : QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts)) {
        const QStringList col = line.split(u'\t');
        if (col.value(0) == QLatin1String("picture") && col.size() >= 3)
            out[col[1]].file = folder + u'/' + col[2];
        else if (col.value(0) == QLatin1String("mark") && col.size() >= 11)
            out[col[1]].marks << col[10];
    }
    return out;
}

// Draws the pictures without loss: Qt's PDF writer would store them as JPEG, which blurs the
// edges of a window's letters and lines, and is larger than the deflated samples of a
// window's flat colours.
class PictureHandler : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
public:
    QHash<QString, QImage> pictures;

    QSizeF intrinsicSize(QTextDocument *doc, int, const QTextFormat &format) override {
        const QTextImageFormat image = format.toImageFormat();
        qreal scale = 1;
        if (const QPaintDevice *device = doc->documentLayout()->paintDevice())
            scale = device->logicalDpiY() / 96.0;
        return QSizeF(image.width(), image.height()) * scale;
    }
    void drawObject(QPainter *painter, const QRectF &rect, QTextDocument *, int,
                    const QTextFormat &format) override {
        const QImage image = pictures.value(format.toImageFormat().name());
        painter->save();
        painter->setRenderHint(QPainter::LosslessImageRendering);
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->drawImage(rect, image);
        painter->restore();
    }
};

// The text's width on an A4 page inside the 2 cm margins that QTextDocument::print() keeps,
// in the document's units (1/96 inch), and the tallest a picture may be with its caption.
constexpr qreal kTextWidth = 640;
constexpr qreal kMaxHeight = 780;
// The windows' scale: a window's letters a little smaller than the guide's own, so that a
// small window looks small beside a screen; a screen, wider, is drawn as wide as the text.
constexpr qreal kWindowScale = 0.85;

} // namespace

int main(int argc, char *argv[]) {
    QGuiApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "uso: %s GUIDA.md GUIDA.pdf CARTELLA_IMMAGINI\n", argv[0]);
        return 2;
    }
    QFile in(QString::fromLocal8Bit(argv[1]));
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "impossibile leggere %s\n", argv[1]);
        return 1;
    }
    QString error;
    const QHash<QString, Picture> shots = readShots(QString::fromLocal8Bit(argv[3]), &error);
    if (!error.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    QString markdown = QString::fromUtf8(in.readAll());
    QTextDocument doc;
    // Each figure line: the picture in a paragraph of its own, then its caption and legend.
    QList<QPair<QUrl, QImage>> pictures; // given to the document once its text is in
    QString text;
    qsizetype from = 0;
    int number = 0;
    for (auto it = figureLine().globalMatch(markdown); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QString caption = m.captured(1), name = m.captured(2);
        const Picture picture = shots.value(name);
        const QImage image(picture.file);
        if (image.isNull()) {
            std::fprintf(stderr, "manca l'immagine della finestra %s\n", qPrintable(name));
            return 1;
        }
        const QUrl url(QStringLiteral("finestra:") + name);
        pictures.append({url, image});
        QStringList legend;
        for (qsizetype k = 0; k < picture.marks.size(); ++k)
            legend << QStringLiteral("%1 %2").arg(k + 1).arg(picture.marks[k]);
        text += markdown.mid(from, m.capturedStart() - from);
        text += QStringLiteral("![%1](%2)\n\n*Figura %3. %1.*")
                    .arg(caption, url.toString())
                    .arg(++number);
        if (!legend.isEmpty())
            text += QStringLiteral(" Nella figura: ") + legend.join(QStringLiteral("; ")) + u'.';
        text += u'\n';
        from = m.capturedEnd();
    }
    text += markdown.mid(from);

    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSize(11);
    // No ligatures: a reader's text would carry "fi" as one sign, which is no letter.
    font.setStyleStrategy(QFont::PreferNoShaping);
    doc.setDefaultFont(font);
    doc.setDefaultStyleSheet(QStringLiteral("h1 { color: #1d3f66; } h2 { color: #2a5d8f; }"));
    doc.setMarkdown(text);
    PictureHandler handler;
    for (const auto &[url, image] : std::as_const(pictures)) {
        doc.addResource(QTextDocument::ImageResource, url, image);
        handler.pictures.insert(url.toString(), image);
    }
    doc.documentLayout()->registerHandler(QTextFormat::ImageObject, &handler);
    doc.setMetaInformation(QTextDocument::DocumentTitle,
                           QStringLiteral("Cartuvia - Guida all'utilizzo"));
    // The pictures at the windows' scale (never wider than the text nor taller than a page),
    // centred; a picture has twice the pixels of its window, so it stays sharp on paper.
    struct Placed {
        int position;
        QTextImageFormat format;
    };
    QList<Placed> placed;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        for (auto f = b.begin(); !f.atEnd(); ++f) {
            const QTextFragment fragment = f.fragment();
            if (!fragment.charFormat().isImageFormat())
                continue;
            QTextImageFormat format = fragment.charFormat().toImageFormat();
            const QImage image =
                doc.resource(QTextDocument::ImageResource, QUrl(format.name())).value<QImage>();
            if (image.isNull())
                continue;
            const qreal scale = std::min(
                {kWindowScale / 2, kTextWidth / image.width(), kMaxHeight / image.height()});
            format.setWidth(image.width() * scale);
            format.setHeight(image.height() * scale);
            placed.append({fragment.position(), format});
        }
    }
    for (const Placed &p : std::as_const(placed)) {
        QTextCursor c(&doc);
        c.setPosition(p.position);
        c.setPosition(p.position + 1, QTextCursor::KeepAnchor);
        c.setCharFormat(p.format);
        QTextBlockFormat centred = c.blockFormat();
        centred.setAlignment(Qt::AlignHCenter);
        c.setBlockFormat(centred);
    }

    // QTextDocument::print() lays the text out inside 2 cm margins of its own, on a page with
    // the 2 mm margins it gives a page without any.
    QPdfWriter pdf(QString::fromLocal8Bit(argv[2]));
    pdf.setTitle(QStringLiteral("Cartuvia - Guida all'utilizzo"));
    pdf.setCreator(QStringLiteral("Cartuvia"));
    pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                  QMarginsF(2, 2, 2, 2), QPageLayout::Millimeter));
    // A picture and its caption stay on one page: a picture whose caption the page would
    // carry over to the next one starts that page. The pages are laid out as print() lays
    // them out, once more after each picture moved.
    QList<int> pictureBlocks;
    for (const Placed &p : std::as_const(placed))
        pictureBlocks << doc.findBlock(p.position).blockNumber();
    for (qsizetype moved = 0; moved <= pictureBlocks.size();) {
        std::unique_ptr<QTextDocument> pages(doc.clone());
        QAbstractTextDocumentLayout *layout = pages->documentLayout();
        layout->setPaintDevice(&pdf);
        layout->registerHandler(QTextFormat::ImageObject, &handler);
        QTextFrameFormat frame = pages->rootFrame()->frameFormat();
        frame.setLeftMargin(int((2 / 2.54) * 96));
        frame.setRightMargin(int((2 / 2.54) * 96));
        frame.setTopMargin(int((2 / 2.54) * 96));
        frame.setBottomMargin(int((2 / 2.54) * 96));
        pages->rootFrame()->setFrameFormat(frame);
        pages->setPageSize(QSizeF(pdf.width(), pdf.height()));
        const auto pageOf = [&](qreal y) { return int(y / pdf.height()); };
        int split = -1;
        for (int number : std::as_const(pictureBlocks)) {
            const QTextBlock picture = pages->findBlockByNumber(number);
            const QTextBlock caption = picture.next();
            if (!caption.isValid())
                continue;
            const QRectF captionBox = layout->blockBoundingRect(caption); // lays it out
            if (caption.layout()->lineCount() == 0)
                continue;
            const qreal captionTop = captionBox.top() + caption.layout()->lineAt(0).rect().bottom();
            if (pageOf(layout->blockBoundingRect(picture).top()) != pageOf(captionTop)) {
                split = number;
                break;
            }
        }
        if (split < 0)
            break;
        QTextCursor c(doc.findBlockByNumber(split));
        QTextBlockFormat format = c.blockFormat();
        format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
        c.setBlockFormat(format);
        ++moved;
    }
    doc.print(&pdf);
    return QFile::exists(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
}

#include "MakeGuide.moc"
