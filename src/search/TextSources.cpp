#include "search/TextSources.h"

#include "import/InvoiceSource.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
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
    Q_UNUSED(cancel);
    PageTexts out;
    switch (kind) {
    case Kind::Invoice: {
        einvoice::Limits limits;
        limits.fileSize = kMaxSourceSize;
        QString text;
        einvoice::unpackFile(path, limits, [&](einvoice::Piece &&piece) {
            if (!piece.error.isEmpty()) {
                out.error = piece.error;
                return;
            }
            text += invoiceText(piece.xml, nullptr);
        });
        if (!text.isEmpty())
            out.pages << text;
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
        break;
    }
    default:
        break;
    }
    return out;
}

} // namespace search
