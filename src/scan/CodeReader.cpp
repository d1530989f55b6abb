#include "scan/CodeReader.h"

#include "BuildConfig.h"
#include "scan/DecoderModule.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QLibrary>
#include <QMutex>

namespace scan {

namespace {

QMutex g_folderLock;
QString g_moduleFolder; // set by the tests and benchmarks only

// The module, loaded once, on the first reading. Only absolute places are tried, never the
// current folder or a search path from the environment: the folder set for a test, the
// program's own folder (the portable program folder and the build folder), the installed
// private library folder.
struct LoadedModule {
    const TextDecoder *decoder = nullptr;
    QString error; // Italian, when there is no decoder
};

LoadedModule loadModule() {
    QStringList folders;
    {
        QMutexLocker lock(&g_folderLock);
        if (!g_moduleFolder.isEmpty())
            folders << g_moduleFolder;
    }
    if (QCoreApplication::instance())
        folders << QCoreApplication::applicationDirPath();
    if (const QString installed = QString::fromUtf8(CARTUVIA_MODULE_DIR); !installed.isEmpty())
        folders << installed;
    LoadedModule m;
    for (const QString &folder : folders) {
        const QString path = QDir(folder).absoluteFilePath(QLatin1String(kDecoderModuleName));
        if (!QDir::isAbsolutePath(folder) || !QFileInfo(path).isFile())
            continue;
        // Never unloaded: the decoder lives as long as the program.
        auto *library = new QLibrary(path);
        auto entry = reinterpret_cast<DecoderEntry>(library->resolve(kDecoderEntry));
        if (!entry) {
            m.error = QStringLiteral("il modulo di lettura dei codici di pagamento %1 non si "
                                     "carica (%2)")
                          .arg(path, library->errorString());
            delete library;
            return m;
        }
        m.decoder = entry(kDecoderApi);
        if (!m.decoder)
            m.error = QStringLiteral("il modulo di lettura dei codici di pagamento %1 è di "
                                     "un'altra versione del programma")
                          .arg(path);
        return m;
    }
    m.error = QStringLiteral("manca il modulo di lettura dei codici di pagamento (%1): "
                             "reinstallare il programma")
                  .arg(QLatin1String(kDecoderModuleName));
    return m;
}

const LoadedModule &loadedModule() {
    static const LoadedModule m = loadModule();
    return m;
}

bool holdsPaymentCode(const QStringList &texts) {
    for (const QString &t : texts)
        if (parsePayload(t))
            return true;
    return false;
}

QList<PaymentCode> paymentCodes(const QStringList &texts, int page) {
    QList<PaymentCode> codes;
    for (const QString &t : texts)
        if (auto c = parsePayload(t)) {
            c->page = page;
            if (!codes.contains(*c))
                codes << *c;
        }
    return codes;
}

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

void setModuleFolder(const QString &folder) {
    QMutexLocker lock(&g_folderLock);
    g_moduleFolder = folder;
}

bool decoderAvailable(QString *why) {
    const LoadedModule &m = loadedModule();
    if (why)
        *why = m.error;
    return m.decoder != nullptr;
}

QStringList readTexts(const QImage &picture) {
    const TextDecoder *decoder = loadedModule().decoder;
    if (!decoder || picture.isNull())
        return {};
    return decoder->pictureTexts(picture, holdsPaymentCode);
}

QList<PaymentCode> readPicture(const QImage &picture) {
    return paymentCodes(readTexts(picture), 0);
}

FileScan readFile(const QString &path) {
    QString why;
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
        for (qsizetype i = 0; i < pages.size(); ++i)
            s.codes += paymentCodes(pages.at(i), int(i + 1));
        return s;
    }
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    if (image.isNull())
        return unreadable(path);
    FileScan s;
    s.readable = true;
    s.codes = readPicture(image);
    return s;
}

bool isScannableName(const QString &fileName) {
    static const QStringList kinds = {QStringLiteral("pdf"), QStringLiteral("jpg"),
                                      QStringLiteral("jpeg"), QStringLiteral("png"),
                                      QStringLiteral("bmp")};
    return kinds.contains(QFileInfo(fileName).suffix().toLower());
}

} // namespace scan
