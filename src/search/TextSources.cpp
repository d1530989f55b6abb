#include "search/TextSources.h"

#include "import/InvoiceSource.h"
#include "reading/PageText.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QTemporaryFile>
#include <QXmlStreamReader>

namespace search {

namespace {

// An invoice's text: every element's text, the base64 attachments (the PDF copy) left out.
QString invoiceText(const QByteArray &xml, QList<QByteArray> *attachments) {
    QXmlStreamReader reader(xml);
    QString out;
    int depth = 0;
    bool inAttachment = false;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            if (++depth > 64)
                return out;
            inAttachment = reader.name() == QLatin1String("Attachment");
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            inAttachment = false;
            break;
        case QXmlStreamReader::Characters:
            if (inAttachment) {
                if (attachments)
                    *attachments << QByteArray::fromBase64(reader.text().toLatin1());
            } else if (!reader.isWhitespace()) {
                out += reader.text().trimmed();
                out += u'\n';
            }
            break;
        default:
            break;
        }
    }
    return out;
}

// A page's words as lines of text: a word whose box starts below the previous one's middle
// begins a new line, so that a snippet reads as the page does.
QString pageText(const reading::Page &page) {
    QString out;
    qreal lastMiddle = -1;
    qreal lastLeft = -1;
    for (const reading::Word &w : page.words) {
        if (!out.isEmpty())
            out += w.box.top() > lastMiddle || w.box.left() < lastLeft ? u'\n' : u' ';
        out += w.text;
        lastMiddle = w.box.center().y();
        lastLeft = w.box.left();
    }
    return out;
}

// Bills and their documents are read further than a bill's fields need: every page's text is
// worth finding.
reading::Limits readingLimits() {
    reading::Limits limits;
    limits.pages = 200;
    limits.bytes = kMaxSourceSize;
    limits.milliseconds = 180000;
    return limits;
}

// The text of each page of a PDF or picture through the reading core (OCR for pictures and
// pages without text of their own).
void readPages(const QString &path, const std::atomic_bool *cancel, PageTexts &out) {
    const reading::Document doc = reading::readDocument(path, readingLimits(), cancel);
    if (!doc.error.isEmpty())
        out.error = doc.error;
    for (const reading::Page &page : doc.pages) {
        out.pages << pageText(page);
        out.numbers << page.number;
    }
}

} // namespace

Kind kindOf(const QString &name) {
    const QString suffix = QFileInfo(name).suffix().toLower();
    if (suffix == QLatin1String("pdf"))
        return Kind::Pdf;
    static const QStringList pictures = {QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                         QStringLiteral("png"), QStringLiteral("bmp"),
                                         QStringLiteral("tif"), QStringLiteral("tiff"),
                                         QStringLiteral("gif"), QStringLiteral("webp")};
    if (pictures.contains(suffix))
        return Kind::Picture;
    if (suffix == QLatin1String("xml") || suffix == QLatin1String("p7m"))
        return Kind::Invoice;
    if (suffix == QLatin1String("txt") || suffix == QLatin1String("csv"))
        return Kind::Text;
    return Kind::Other;
}

bool needsOcr(Kind kind) {
    return kind == Kind::Photo || kind == Kind::Picture;
}

QString cardText(const TScheda &card) {
    QString out;
    for (int i = 0; i < kFieldCount; ++i) {
        if (static_cast<Field>(i) == Field::Pagato || card.fields[i].isEmpty())
            continue;
        out += QLatin1String(fieldSpec(i).name) + QStringLiteral(": ") + card.fields[i] + u'\n';
    }
    return out;
}

std::pair<QString, QString> cardLine(const QString &line) {
    const qsizetype colon = line.indexOf(QStringLiteral(": "));
    if (colon < 0)
        return {QString(), line};
    return {line.left(colon), line.mid(colon + 2)};
}

PageTexts readSource(const QString &path, Kind kind, const std::atomic_bool *cancel) {
    PageTexts out;
    switch (kind) {
    case Kind::Invoice: {
        einvoice::Limits limits;
        limits.fileSize = kMaxSourceSize;
        QString text;
        QList<QByteArray> copies;
        einvoice::unpackFile(path, limits, [&](einvoice::Piece &&piece) {
            if (!piece.error.isEmpty()) {
                out.error = piece.error;
                return;
            }
            text += invoiceText(piece.xml, &copies);
        });
        if (!text.isEmpty()) {
            out.pages << text;
            out.numbers << 0;
        }
        // The invoice's PDF copy, its pages after the invoice's own text.
        for (const QByteArray &copy : std::as_const(copies)) {
            if (!copy.startsWith("%PDF") || copy.size() > kMaxSourceSize)
                continue;
            QTemporaryFile file;
            if (!file.open() || file.write(copy) != copy.size() || !file.flush())
                continue;
            readPages(file.fileName(), cancel, out);
        }
        break;
    }
    case Kind::Text: {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            out.error = file.errorString();
            break;
        }
        if (file.size() > kMaxSourceSize) {
            out.error = QStringLiteral("file troppo grande");
            break;
        }
        const QByteArray bytes = file.readAll();
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString text = utf8.decode(bytes);
        if (utf8.hasError())
            text = QStringDecoder("windows-1252").decode(bytes);
        out.pages << text;
        out.numbers << 0;
        break;
    }
    case Kind::Pdf:
    case Kind::Picture:
    case Kind::Photo:
        readPages(path, cancel, out);
        break;
    default:
        break;
    }
    return out;
}

} // namespace search
