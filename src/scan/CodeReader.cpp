/*
 * Finds payment codes by handing pictures and files to a decoder module and passing the texts it
 * returns through parsePayload. Every reading shares one module, loaded at first use; collect then
 * sorts the texts into valid and refused codes. readFile chooses the PDF or picture route by the
 * file's content, not its name.
 */
#include "scan/CodeReader.h"

#include "base/Modules.h"
#include "scan/DecoderModule.h"

#include <QFile>
#include <QFileInfo>

namespace scan {

namespace {

// The module, loaded once, on the first reading (base/Modules.h says where it is looked for).
struct LoadedModule {
    const TextDecoder *decoder = nullptr;
    QString error; // Italian, when there is no decoder
};

LoadedModule loadModule() {
    const modules::Module module{kDecoderModuleName, kDecoderEntry,
                                 "di lettura dei codici di pagamento"};
    LoadedModule m;
    if (const auto entry = modules::entry<DecoderEntry>(module, &m.error)) {
        m.decoder = entry(kDecoderApi);
        // The module loaded but offers no decoder for this interface number, which is reported as
        // a version mismatch.
        if (!m.decoder)
            m.error = modules::otherVersion(module);
    }
    return m;
}

const LoadedModule &loadedModule() {
    // A local static is initialised once even when several threads arrive together. A failed load
    // is kept too, so it is not tried again while the program runs.
    static const LoadedModule m = loadModule();
    return m;
}

bool holdsPaymentCode(const QStringList &texts) {
    for (const QString &t : texts)
        if (parsePayload(t))
            return true;
    return false;
}

void collect(const QStringList &texts, int page, QList<PaymentCode> &codes,
             QList<RefusedCode> &refused) {
    for (const QString &t : texts) {
        std::optional<RefusedCode> why;
        // A text can be valid, refused with a reason, or neither, and then it is dropped. The page
        // is set before contains, so the comparison sees the code as it would be stored.
        if (auto c = parsePayload(t, &why)) {
            c->page = page;
            if (!codes.contains(*c))
                codes << *c;
        } else if (why) {
            why->page = page;
            if (!refused.contains(*why))
                refused << *why;
        }
    }
}

// A PDF with a picture's extension is still recognised. A file that can't be opened counts as no
// PDF and goes the picture route.
bool isPdf(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) && f.read(5) == "%PDF-";
}

FileScan unreadable(const QString &path) {
    FileScan s;
    s.error = QStringLiteral("il file %1 non è un'immagine o un PDF leggibile")
                  .arg(QFileInfo(path).fileName());
    return s;
}

} // namespace

bool decoderAvailable(QString *why) {
    const LoadedModule &m = loadedModule();
    if (why)
        *why = m.error;
    return m.decoder != nullptr;
}

// Nothing of the picture is touched here but its reference, handed on to the module: the
// command-line tool, which reads files only, needs no graphics library to start.
QStringList readTexts(const QImage &picture) {
    const TextDecoder *decoder = loadedModule().decoder;
    // The empty list looks the same as a picture without codes; decoderAvailable tells them apart.
    if (!decoder)
        return {};
    return decoder->pictureTexts(picture, holdsPaymentCode);
}

QList<PaymentCode> readPicture(const QImage &picture) {
    return readPictureCodes(picture).codes;
}

Reading readPictureCodes(const QImage &picture) {
    Reading r;
    collect(readTexts(picture), 0, r.codes, r.refused);
    return r;
}

FileScan readFile(const QString &path) {
    QString why;
    // This test comes first because the calls below use the decoder without checking it, and so
    // that a missing module isn't blamed on the file.
    if (!decoderAvailable(&why)) {
        FileScan s;
        s.error = why;
        return s;
    }
    if (!QFileInfo(path).isFile())
        return unreadable(path);
    if (isPdf(path)) {
        QList<QStringList> pages;
        if (!loadedModule().decoder->pdfTexts(path, holdsPaymentCode, pages))
            return unreadable(path);
        FileScan s;
        s.readable = true;
        // PDF pages count from 1; page 0 stands for a picture.
        for (qsizetype i = 0; i < pages.size(); ++i)
            collect(pages.at(i), int(i + 1), s.codes, s.refused);
        return s;
    }
    QStringList texts;
    if (!loadedModule().decoder->pictureFileTexts(path, holdsPaymentCode, texts))
        return unreadable(path);
    FileScan s;
    s.readable = true;
    collect(texts, 0, s.codes, s.refused);
    return s;
}

// Only the last extension counts, in any case: "a.PDF" passes, "a.pdf.zip" does not.
bool isScannableName(const QString &fileName) {
    static const QStringList kinds = {QStringLiteral("pdf"), QStringLiteral("jpg"),
                                      QStringLiteral("jpeg"), QStringLiteral("png"),
                                      QStringLiteral("bmp")};
    return kinds.contains(QFileInfo(fileName).suffix().toLower());
}

} // namespace scan
