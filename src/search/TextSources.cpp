/*
 * Turns one source into the text of its pages and builds the text of a card. readSource picks the
 * route by Kind: an invoice is unpacked and its XML flattened, plain text is decoded here, and
 * PDFs and pictures go through readPages to two modules loaded at run time. PDF copies embedded in
 * an invoice take that last route too, by way of temporary files. The routes append to one
 * PageTexts, where pages and numbers must grow together.
 */
#include "search/TextSources.h"

#include "base/Modules.h"
#include "import/InvoiceSource.h"
#include "reading/ReaderModule.h"
#include "search/IndexDatabase.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QTemporaryFile>
#include <QXmlStreamReader>

namespace search {

namespace {

// An invoice's text: every element's text, the base64 attachments (the PDF copy) left out.
QString invoiceText(const QByteArray &xml, QList<QByteArray> *attachments) {
    // Malformed XML makes atEnd() true, so the text gathered up to the error is still returned.
    QXmlStreamReader reader(xml);
    QString out;
    int depth = 0;
    bool inAttachment = false;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            // Nesting is bounded: the 65th open level ends the walk, keeping the text read so far.
            if (++depth > 64)
                return out;
            // name() leaves out a namespace prefix. The flag is set anew at each start tag and
            // cleared at each end tag, so only characters directly inside Attachment are decoded.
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
    struct Loaded {
        const reading::PageReader *reader = nullptr;
        PageTextEntry texts = nullptr;
        QString error;
    };
    // Both entries are looked up once per process, and a failure is kept: later calls report the
    // same error without trying again. The text module is asked for only when the reader was
    // obtained.
    static const Loaded loaded = [] {
        Loaded l;
        const modules::Module readerModule{reading::kReaderModuleName, reading::kReaderEntry,
                                           "di lettura delle bollette"};
        const modules::Module textModule{kIndexModuleName, kPageTextEntry, "dell'indice dei testi"};
        if (const auto entry = modules::entry<reading::ReaderEntry>(readerModule, &l.error)) {
            l.reader = entry(reading::kReaderApi);
            if (!l.reader)
                l.error = modules::otherVersion(readerModule);
        }
        if (l.reader)
            l.texts = modules::entry<PageTextEntry>(textModule, &l.error);
        return l;
    }();
    if (!loaded.reader || !loaded.texts) {
        out.error = loaded.error;
        return;
    }
    loaded.texts(kDatabaseApi, loaded.reader, path, readingLimits(), cancel, &out.pages,
                 &out.numbers, &out.error);
}

} // namespace

// Only the suffix after the last dot counts, in any case: "fattura.xml.p7m" is an Invoice. A
// receipt photo's "12.jpg" would give Picture, so Photo has to be chosen by the caller.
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

// The first ": " splits the line, so a value may hold more of them: "Note: ore 9: chiuso" gives
// "Note" and "ore 9: chiuso". A line without one comes back whole, with an empty field.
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
        // A piece with an error adds no text, but the text of the others is kept.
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
            // The reader takes a path, so the copy needs a file of its own, flushed so that a
            // second open sees all its bytes. It is removed when this iteration ends.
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
        // Stateless makes a sequence cut off at the end an error. In "citt\xE0" the last byte
        // opens a UTF-8 sequence that never completes, so the bytes are decoded again as
        // Windows-1252 and read "città".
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
