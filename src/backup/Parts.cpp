// The names, limits and helpers every backup job shares.
#include "backup/Backup.h"
#include "backup/BackupParts.h"

#include "BuildConfig.h"
#include "archive/Archive.h"
#include "archive/CardCheck.h"
#include "archive/Duplicates.h"
#include "archive/FolderLock.h"
#include "archive/SafeFile.h"
#include "archive/TScheda.h"
#include "backup/DirectReader.h"
#include "backup/DirectWriter.h"
#include "backup/Sha256.h"
#include "base/Clock.h"
#include "base/FileIo.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryFile>

#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <thread>
#include <unistd.h>

namespace backup {

namespace {

// Made on first use, so it exists whenever step() or setStepHook() first asks for it.
StepHook &stepHook() {
    static StepHook h;
    return h;
}

// libzip's reasons in the user's words (libzip has English ones only), with the system's
// reason when there is one.
QString zipReason(int code, int system) {
    QString text;
    switch (code) {
    case ZIP_ER_OK:
        text = QStringLiteral("nessun errore");
        break;
    case ZIP_ER_MULTIDISK:
        text = QStringLiteral("ZIP su più dischi, non gestito");
        break;
    case ZIP_ER_RENAME:
        text = QStringLiteral("impossibile rinominare il file temporaneo");
        break;
    case ZIP_ER_CLOSE:
        text = QStringLiteral("impossibile chiudere il file");
        break;
    case ZIP_ER_SEEK:
        text = QStringLiteral("errore di posizionamento nel file");
        break;
    case ZIP_ER_READ:
        text = QStringLiteral("errore di lettura");
        break;
    case ZIP_ER_WRITE:
        text = QStringLiteral("errore di scrittura");
        break;
    case ZIP_ER_CRC:
        text = QStringLiteral("il contenuto non corrisponde al suo codice di controllo (CRC)");
        break;
    case ZIP_ER_NOENT:
        text = QStringLiteral("file non trovato");
        break;
    case ZIP_ER_EXISTS:
        text = QStringLiteral("il file esiste già");
        break;
    case ZIP_ER_OPEN:
        text = QStringLiteral("impossibile aprire il file");
        break;
    case ZIP_ER_TMPOPEN:
        text = QStringLiteral("impossibile creare il file temporaneo");
        break;
    case ZIP_ER_ZLIB:
    case ZIP_ER_COMPRESSED_DATA:
        text = QStringLiteral("dati compressi non validi");
        break;
    case ZIP_ER_MEMORY:
        text = QStringLiteral("memoria insufficiente");
        break;
    case ZIP_ER_CHANGED:
        text = QStringLiteral("un file è cambiato durante la lettura");
        break;
    case ZIP_ER_COMPNOTSUPP:
        text = QStringLiteral("metodo di compressione non gestito");
        break;
    case ZIP_ER_EOF:
        text = QStringLiteral("il file finisce prima del previsto");
        break;
    case ZIP_ER_NOZIP:
        text = QStringLiteral("non è un file ZIP");
        break;
    case ZIP_ER_INCONS:
        text = QStringLiteral("ZIP incoerente");
        break;
    case ZIP_ER_ENCRNOTSUPP:
    case ZIP_ER_NOPASSWD:
    case ZIP_ER_WRONGPASSWD:
        text = QStringLiteral("membro cifrato, non gestito");
        break;
    // The number is kept in the text, so that a reason without words of its own can still be told
    // apart.
    default:
        text = QStringLiteral("errore interno della libreria ZIP (%1)").arg(code);
        break;
    }
    // A CRC mismatch comes from comparing the data, so a system reason beside it would mislead.
    // Zero means there is none.
    if (system != 0 && code != ZIP_ER_CRC)
        text += QStringLiteral(": ") + fileio::errorText(system);
    return text;
}

} // namespace

namespace parts {

// Tells the hook, if one is set, that a job has reached the named point; without one it does
// nothing. The hook runs on the calling thread, and the job waits for it.
void step(const char *name) {
    if (stepHook())
        stepHook()(name);
}

// No leading zero and at most 18 digits: "12.jpg" matches, "012.jpg" and "0.jpg" do not, and the
// number fits in 64 bits.
const QRegularExpression &photoPattern() {
    static const QRegularExpression re(QStringLiteral("^[1-9][0-9]{0,17}\\.jpg$"));
    return re;
}

// Matches what manualName() makes and captures the timestamp. Digits must follow the first dash,
// so automatic copies do not match. Only the shape is checked: a month 13 would pass.
const QRegularExpression &manualPattern() {
    static const QRegularExpression re(
        QStringLiteral("^Cartuvia-(\\d{4}-\\d{2}-\\d{2}-\\d{6})\\.zip$"));
    return re;
}

// The counterpart of automaticName(), capturing the day; the two must change together.
const QRegularExpression &automaticPattern() {
    static const QRegularExpression re(
        QStringLiteral("^Cartuvia-automatica-(\\d{4}-\\d{2}-\\d{2})\\.zip$"));
    return re;
}

// Lets callers join names by plain appending. An empty string becomes "/", the root.
QString withSlash(QString folder) {
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder;
}

// The bytes system calls expect. The result must outlive any pointer taken from it; constData()
// inside the call itself is fine.
QByteArray native(const QString &path) {
    return QFile::encodeName(path);
}

QString zipErrorText(zip_error_t *error) {
    const int code = zip_error_code_zip(error);
    // Only for ZIP_ET_SYS is the second code an errno. For other kinds it may be a zlib code,
    // which would be put into words as an unrelated system error.
    return zipReason(code,
                     zip_error_system_type(error) == ZIP_ET_SYS ? zip_error_code_system(error) : 0);
}

// The error belongs to the archive, so ask before closing or discarding it.
QString zipErrorText(zip_t *za) {
    return zipErrorText(zip_get_error(za));
}

QString zipErrorText(zip_file_t *f) {
    return zipErrorText(zip_file_get_error(f));
}

// Fixed widths, largest unit first, so names sort by time: 5 March 2024 at 14:07:09 gives
// 2024-03-05-140709.
QString timestamp(const QDateTime &when) {
    return when.toString(QStringLiteral("yyyy-MM-dd-HHmmss"));
}

} // namespace parts

using namespace parts;

// An empty hook turns the calls off again.
void setStepHook(StepHook hook) {
    stepHook() = std::move(hook);
}

// Ends with a slash, ready for a file name; newAsideFolder() chops it off where the folder itself
// is meant.
QString backupFolder(const QString &dataFolder) {
    return withSlash(dataFolder) + QLatin1String(kFolderName) + u'/';
}
// Exact to the second, so two calls within the same second give the same name.
QString manualName(const QDateTime &when) {
    return QStringLiteral("Cartuvia-%1.zip").arg(timestamp(when));
}
// Carries the day alone, so every call for one day gives the same name.
QString automaticName(const QDate &day) {
    return QStringLiteral("Cartuvia-automatica-%1.zip")
        .arg(day.toString(QStringLiteral("yyyy-MM-dd")));
}

} // namespace backup
