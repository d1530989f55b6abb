#include "backup/Backup.h"

#include "base/Clock.h"
#include "BuildConfig.h"
#include "archive/Archive.h"
#include "archive/CardCheck.h"
#include "archive/Duplicates.h"
#include "archive/TScheda.h"
#include "backup/DirectReader.h"
#include "backup/DirectWriter.h"
#include "backup/Sha256.h"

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

constexpr char kArchiveName[] = "Bollette.pro";
constexpr char kManifestTitle[] = "Cartuvia copia di sicurezza 1";
constexpr char kVerifiedSuffix[] = ".verifica";
constexpr char kBeforeRestore[] = "prima-del-ripristino-";
constexpr qint64 kChunk = 1 << 20;
// A backup of this program never holds a manifest of this size (a million members).
constexpr qint64 kMaxManifest = 128ll << 20;
// Card records are mostly padding and deflate very well; photos and documents are stored.
// Nothing written here unpacks to more than this many times its packed size, plus a little.
constexpr qint64 kMaxRatio = 400;
constexpr qint64 kRatioAllowance = 1 << 20;
// Copies started again when a file changes under them, before the backup gives up.
constexpr int kAttempts = 3;

StepHook &stepHook() {
    static StepHook h;
    return h;
}

void step(const char *name) {
    if (stepHook())
        stepHook()(name);
}

const QRegularExpression &photoPattern() {
    static const QRegularExpression re(QStringLiteral("^[1-9][0-9]{0,17}\\.jpg$"));
    return re;
}

const QRegularExpression &manualPattern() {
    static const QRegularExpression re(
        QStringLiteral("^Cartuvia-(\\d{4}-\\d{2}-\\d{2}-\\d{6})\\.zip$"));
    return re;
}

const QRegularExpression &automaticPattern() {
    static const QRegularExpression re(
        QStringLiteral("^Cartuvia-automatica-(\\d{4}-\\d{2}-\\d{2})\\.zip$"));
    return re;
}

QString withSlash(QString folder) {
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder;
}

QByteArray native(const QString &path) {
    return QFile::encodeName(path);
}

QString systemError() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

bool syncPath(const QString &path, bool directory) {
    const int fd = ::open(native(path).constData(),
                          (directory ? O_RDONLY | O_DIRECTORY : O_RDONLY) | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

bool renameInPlace(const QString &from, const QString &to) {
    return ::rename(native(from).constData(), native(to).constData()) == 0;
}

QString zipErrorText(zip_error_t *error) {
    return QString::fromLocal8Bit(zip_error_strerror(error));
}

QString zipErrorText(zip_t *za) {
    return QString::fromLocal8Bit(zip_strerror(za));
}

// Names in the manifest: one per line, so a line feed, a carriage return or a percent sign in
// a document's name is written as %XX.
QByteArray escapeName(const QString &name) {
    QByteArray out;
    for (char c : name.toUtf8()) {
        if (c == '%' || c == '\n' || c == '\r')
            out += '%' + QByteArray(1, c).toHex().toUpper();
        else
            out += c;
    }
    return out;
}

std::optional<QString> unescapeName(const QByteArray &text) {
    QByteArray out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        bool ok = false;
        const int c = text.mid(i + 1, 2).toInt(&ok, 16);
        if (!ok || i + 2 >= text.size())
            return std::nullopt;
        out += char(c);
        i += 2;
    }
    return QString::fromUtf8(out);
}

// ---------- writing ----------

// A member read from a file as libzip writes it, hashed on the way, so that each byte is read
// once. The manifest member comes last and is made when libzip reaches it.
// Hashes on a thread of its own, chunk after chunk in the order handed over, while libzip
// checks and writes the chunks after: the sums cost no time of the writing thread. A few chunks
// may wait, so that neither side waits for the other after every small file.
class Hasher {
public:
    static constexpr size_t kWaiting = 7; // chunks handed over and not yet hashed, at most

    Hasher() : m_thread([this] { run(); }) {}
    ~Hasher() {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }
    // Hands a chunk over (waiting while kWaiting are waiting); its buffer must stay untouched
    // until kWaiting more chunks were handed over, or drain(). The last chunk of a file also
    // sets its digest.
    void add(Sha256 *hash, const char *data, qint64 size, QByteArray *digestWhenDone) {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_work.size() < kWaiting; });
        m_work.push_back({hash, data, size, digestWhenDone});
        if (m_work.size() == 1)
            m_changed.notify_all();
    }
    void drain() {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_work.empty(); });
    }

private:
    struct Work {
        Sha256 *hash = nullptr;
        const char *data = nullptr;
        qint64 size = 0;
        QByteArray *digest = nullptr;
    };
    void run() {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_changed.wait(lock, [this] { return m_stop || !m_work.empty(); });
            if (m_work.empty())
                return;
            const Work w = m_work.front();
            lock.unlock();
            w.hash->add(w.data, w.size);
            if (w.digest)
                *w.digest = w.hash->result();
            lock.lock();
            m_work.pop_front(); // taken off only when done: drain() waits for it
            m_changed.notify_all();
        }
    }
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Work> m_work;
    bool m_stop = false;
    std::thread m_thread;
};

struct Job {
    Progress progress;
    // A ring of buffers: one is filled while the hasher reads those handed over before it.
    static constexpr int kRing = int(Hasher::kWaiting) + 1;
    QByteArray buffers[kRing];
    int current = 0; // handed over last
    Job() {
        for (QByteArray &b : buffers)
            b = QByteArray(kChunk, Qt::Uninitialized);
    }
    QByteArray &next() { return buffers[(current + 1) % kRing]; }
    void handed() { current = (current + 1) % kRing; }
    Hasher hasher;
    qint64 done = 0;
    qint64 total = 0;
    qint64 reported = 0;
    void add(qint64 n) {
        done += n;
        if (progress && (done - reported >= 8 * kChunk || done == total)) {
            reported = done;
            progress(done, total);
        }
    }
};

// The commands both kinds of member answer alike: their error, what they support.
zip_int64_t otherCommand(zip_error_t &error, void *data, zip_uint64_t len, zip_source_cmd_t cmd) {
    switch (cmd) {
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&error, data, len);
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                              ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE,
                                              -1);
    default:
        zip_error_set(&error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

struct FileSource {
    Job *job = nullptr;
    QString path;
    qint64 size = 0; // as listed; a file that changed since is an error
    time_t mtime = 0;
    int fd = -1;
    qint64 offset = 0;   // of the file, read so far
    qint64 given = 0;    // of the job's buffer, handed to libzip
    qint64 buffered = 0; // of the job's buffer, filled
    Sha256 hash;
    QByteArray digest; // set once the whole file went through
    zip_error_t error{};
};

zip_int64_t fileSourceCallback(void *userdata, void *data, zip_uint64_t len, zip_source_cmd_t cmd) {
    auto *s = static_cast<FileSource *>(userdata);
    switch (cmd) {
    case ZIP_SOURCE_OPEN: {
        s->fd = ::open(native(s->path).constData(), O_RDONLY | O_CLOEXEC);
        struct stat st;
        if (s->fd < 0 || ::fstat(s->fd, &st) != 0) {
            zip_error_set(&s->error, ZIP_ER_OPEN, errno);
            return -1;
        }
        if (st.st_size != s->size) {
            zip_error_set(&s->error, ZIP_ER_CHANGED, 0);
            return -1;
        }
        ::posix_fadvise(s->fd, 0, 0, POSIX_FADV_SEQUENTIAL);
        s->offset = s->given = s->buffered = 0;
        s->hash = Sha256();
        s->digest = s->size == 0 ? s->hash.result() : QByteArray();
        return 0;
    }
    case ZIP_SOURCE_READ: {
        // libzip asks for a few kilobytes at a time: the file is read, and hashed, a megabyte
        // at a time into the job's buffers (one member is read at a time) and handed out.
        if (s->given == s->buffered) {
            const qint64 want = std::min<qint64>(kChunk, s->size - s->offset);
            if (want == 0)
                return 0;
            s->job->handed();
            char *buffer = s->job->buffers[s->job->current].data();
            qint64 got = 0;
            while (got < want) {
                const ssize_t n = ::pread(s->fd, buffer + got, size_t(want - got), s->offset + got);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0) {
                    zip_error_set(&s->error, n < 0 ? ZIP_ER_READ : ZIP_ER_CHANGED,
                                  n < 0 ? errno : 0);
                    return -1;
                }
                got += n;
            }
            s->offset += got;
            s->job->hasher.add(&s->hash, buffer, got, s->offset == s->size ? &s->digest : nullptr);
            s->given = 0;
            s->buffered = got;
            s->job->add(got);
        }
        const qint64 n = std::min<qint64>(qint64(len), s->buffered - s->given);
        std::memcpy(data, s->job->buffers[s->job->current].constData() + s->given, size_t(n));
        s->given += n;
        return n;
    }
    case ZIP_SOURCE_CLOSE:
        if (s->fd >= 0)
            ::close(s->fd);
        s->fd = -1;
        return 0;
    case ZIP_SOURCE_STAT: {
        auto *st = static_cast<zip_stat_t *>(data);
        zip_stat_init(st);
        st->size = zip_uint64_t(s->size);
        st->mtime = s->mtime;
        st->valid |= ZIP_STAT_SIZE | ZIP_STAT_MTIME;
        return sizeof(*st);
    }
    case ZIP_SOURCE_FREE:
        if (s->fd >= 0)
            ::close(s->fd);
        s->fd = -1;
        return 0; // owned by the writer
    default:
        return otherCommand(s->error, data, len, cmd);
    }
}

// The ZIP file itself, written by libzip through here, past the page cache on the writer's
// threads while the next members are read and summed; libzip's rewrites of a member's header
// once its sizes are known are patches of bytes already written.
struct Output {
    QString path;
    std::unique_ptr<DirectWriter> writer;
    qint64 position = 0; // where libzip's next bytes go
    zip_error_t error{};
    QString failure; // the writer's own words, which name the system's error

    void noteFailure() {
        failure = writer->error();
        zip_error_set(&error, ZIP_ER_WRITE, EIO);
    }
    bool finish() {
        if (!writer)
            return true;
        const bool ok = writer->finish();
        if (!ok)
            noteFailure();
        writer.reset();
        return ok;
    }
};

zip_int64_t outputCallback(void *userdata, void *data, zip_uint64_t len, zip_source_cmd_t cmd) {
    auto *o = static_cast<Output *>(userdata);
    switch (cmd) {
    case ZIP_SOURCE_STAT: {
        // A new, empty file: libzip reads nothing of it.
        auto *st = static_cast<zip_stat_t *>(data);
        zip_stat_init(st);
        st->size = 0;
        st->valid |= ZIP_STAT_SIZE;
        return sizeof(*st);
    }
    case ZIP_SOURCE_OPEN: // reading the empty file there was before
    case ZIP_SOURCE_READ:
    case ZIP_SOURCE_CLOSE:
    case ZIP_SOURCE_TELL:
        return 0;
    case ZIP_SOURCE_SEEK:
        return zip_source_seek_compute_offset(0, 0, data, len, &o->error) < 0 ? -1 : 0;
    case ZIP_SOURCE_BEGIN_WRITE:
        // The whole household's data, the password store too: its owner's only, wherever it
        // goes (a USB stick).
        o->writer = std::make_unique<DirectWriter>();
        if (!o->writer->begin(native(o->path), O_CREAT | O_TRUNC, 0600)) {
            zip_error_set(&o->error, ZIP_ER_OPEN, errno);
            o->writer.reset();
            return -1;
        }
        o->position = 0;
        return 0;
    case ZIP_SOURCE_WRITE: {
        // Bytes before the end rewrite what was written there; the rest goes at the end.
        const char *bytes = static_cast<const char *>(data);
        const qint64 length = qint64(len);
        const qint64 end = o->writer->size();
        const qint64 over = std::clamp<qint64>(end - o->position, 0, length);
        if (over > 0)
            o->writer->patch(o->position, bytes, over);
        if (o->position + over != end && length > over) {
            zip_error_set(&o->error, ZIP_ER_INTERNAL, 0); // libzip never leaves a gap
            return -1;
        }
        if (!o->writer->append(bytes + over, length - over)) {
            o->noteFailure();
            return -1;
        }
        o->position += length;
        return zip_int64_t(len);
    }
    case ZIP_SOURCE_SEEK_WRITE: {
        const zip_int64_t to = zip_source_seek_compute_offset(
            zip_uint64_t(o->position), zip_uint64_t(o->writer->size()), data, len, &o->error);
        if (to < 0)
            return -1;
        o->position = to;
        return 0;
    }
    case ZIP_SOURCE_TELL_WRITE:
        return o->position;
    case ZIP_SOURCE_COMMIT_WRITE:
        // Written whole; the caller syncs it before it takes its name.
        return o->finish() ? 0 : -1;
    case ZIP_SOURCE_ROLLBACK_WRITE:
        o->finish();
        QFile::remove(o->path);
        return 0;
    case ZIP_SOURCE_REMOVE:
        QFile::remove(o->path);
        return 0;
    case ZIP_SOURCE_FREE:
        o->finish();
        return 0; // owned by the writer
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&o->error, data, len);
    case ZIP_SOURCE_SUPPORTS:
        return ZIP_SOURCE_SUPPORTS_WRITABLE;
    default:
        zip_error_set(&o->error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

struct ManifestSource {
    Manifest manifest;
    Hasher *hasher = nullptr;
    std::vector<std::unique_ptr<FileSource>> *files = nullptr;
    QStringList *names = nullptr;
    QByteArray text;
    qint64 offset = 0;
    zip_error_t error{};
};

zip_int64_t manifestCallback(void *userdata, void *data, zip_uint64_t len, zip_source_cmd_t cmd) {
    auto *s = static_cast<ManifestSource *>(userdata);
    switch (cmd) {
    case ZIP_SOURCE_OPEN: {
        // Every other member was written before this one: their digests are known now.
        s->hasher->drain();
        s->manifest.members.clear();
        for (size_t i = 0; i < s->files->size(); ++i) {
            const FileSource &f = *(*s->files)[i];
            if (f.digest.isEmpty()) {
                zip_error_set(&s->error, ZIP_ER_INTERNAL, 0);
                return -1;
            }
            s->manifest.members.append({s->names->at(qsizetype(i)), f.size, f.digest});
        }
        s->text = s->manifest.text();
        s->offset = 0;
        return 0;
    }
    case ZIP_SOURCE_READ: {
        const qint64 n = std::min<qint64>(qint64(len), s->text.size() - s->offset);
        std::memcpy(data, s->text.constData() + s->offset, size_t(n));
        s->offset += n;
        return n;
    }
    case ZIP_SOURCE_CLOSE:
    case ZIP_SOURCE_FREE:
        return 0;
    case ZIP_SOURCE_STAT: {
        auto *st = static_cast<zip_stat_t *>(data);
        zip_stat_init(st);
        st->mtime = s->manifest.date.toSecsSinceEpoch();
        st->valid |= ZIP_STAT_MTIME;
        return sizeof(*st);
    }
    default:
        return otherCommand(s->error, data, len, cmd);
    }
}

// Copies the archive's records, as the next read-write open will see them, into `to`, holding
// saves back only while the records are read.
bool copyArchive(const QString &dataFolder, QFile &to, qint64 &cards, QString &error) {
    Archive archive(dataFolder, Archive::Mode::ReadOnly);
    if (!QFileInfo::exists(archive.path())) {
        error = QStringLiteral("nella cartella %1 non c'è l'archivio %2")
                    .arg(QDir::toNativeSeparators(dataFolder), QLatin1String(kArchiveName));
        return false;
    }
    if (!archive.open() || !archive.holdSaves()) {
        error = archive.errorString();
        return false;
    }
    const auto n = archive.count();
    if (!n) {
        error = archive.errorString();
        return false;
    }
    bool written = true;
    const bool read = archive.forEach([&](const char *record, qint64) {
        written = to.write(record, kRecordSize) == kRecordSize;
        return written;
    });
    archive.close();
    if (!read || !written || !to.flush()) {
        error = read ? QStringLiteral("impossibile scrivere la copia temporanea dell'archivio: %1")
                           .arg(to.errorString())
                     : archive.errorString();
        return false;
    }
    cards = *n;
    return true;
}

struct Listed {
    QString name; // member name
    QString path;
    qint64 size = 0;
    time_t mtime = 0;
};

bool listFile(const QString &path, const QString &name, QList<Listed> &out) {
    struct stat st;
    if (::stat(native(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    out.append({name, path, qint64(st.st_size), st.st_mtime});
    return true;
}

// The folder's photos, documents and password store, in a fixed order.
QList<Listed> folderFiles(const QString &dataFolder) {
    QList<Listed> photos, documents, store;
    const QDir dir(dataFolder);
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (photoPattern().match(name).hasMatch())
            listFile(dataFolder + name, name, photos);
    }
    std::sort(photos.begin(), photos.end(), [](const Listed &a, const Listed &b) {
        return a.name.size() != b.name.size() ? a.name.size() < b.name.size() : a.name < b.name;
    });
    const QString docs = dataFolder + QLatin1String(kDocumentsFolder) + u'/';
    for (const QString &name :
         QDir(docs).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name)) {
        const QString member = QLatin1String(kDocumentsFolder) + u'/' + name;
        if (acceptedMemberName(member))
            listFile(docs + name, member, documents);
    }
    listFile(dataFolder + QLatin1String(kStoreName), QLatin1String(kStoreName), store);
    return photos + documents + store;
}

// Leftovers of a copy that was cut short: libzip's and our own temporary files. Only old
// ones: a copy running at this moment in another process has fresh ones. File times are the
// system clock's, whatever moment the program's clock is set to.
void removeLeftovers(const QString &folder) {
    const QDateTime before = appclock::systemNow().addDays(-1);
    for (const QFileInfo &info :
         QDir(folder).entryInfoList({QStringLiteral(".Cartuvia-*")}, QDir::Files | QDir::Hidden))
        if (info.lastModified() < before)
            QFile::remove(info.absoluteFilePath());
}

// ---------- reading ----------

struct ZipCloser {
    void operator()(zip_t *za) const { zip_discard(za); }
};
using ZipPtr = std::unique_ptr<zip_t, ZipCloser>;

struct FileCloser {
    void operator()(zip_file_t *f) const { zip_fclose(f); }
};
using ZipFilePtr = std::unique_ptr<zip_file_t, FileCloser>;

// Opens a backup for reading; Unreadable when the file cannot be read at all, Damaged when it
// is not a whole ZIP.
ZipPtr openZip(const QString &file, Verification &v) {
    QFileInfo info(file);
    if (!info.exists() || !info.isFile() || !info.isReadable()) {
        v.status = Verification::Status::Unreadable;
        v.damage << QStringLiteral("impossibile leggere %1").arg(QDir::toNativeSeparators(file));
        return nullptr;
    }
    zip_error_t error;
    zip_error_init(&error);
    // Every member is read whole and checked against the manifest's size and SHA-256, so the
    // local headers are not also compared with the central directory at opening (which
    // would read the whole file once more); names come from the central directory only.
    zip_source_t *source = directFileSource(file, &error);
    zip_t *za = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
    if (!za) {
        if (source)
            zip_source_free(source);
        const int code = zip_error_code_zip(&error);
        if (code == ZIP_ER_OPEN || code == ZIP_ER_READ || code == ZIP_ER_MEMORY) {
            v.status = Verification::Status::Unreadable;
            v.damage << QStringLiteral("impossibile leggere %1: %2")
                            .arg(QDir::toNativeSeparators(file), zipErrorText(&error));
        } else {
            v.status = Verification::Status::Damaged;
            v.damage << QStringLiteral("non è un file ZIP integro: %1").arg(zipErrorText(&error));
        }
    }
    zip_error_fini(&error);
    return ZipPtr(za);
}

// Everything about the member list that can be known without unpacking: the manifest, names
// that may be written into a folder, sizes within what the file's own size allows. Fills
// v.manifest and the index of each member; false (with v.damage) when the list cannot be
// trusted.
bool checkMemberList(zip_t *za, qint64 fileSize, Verification &v, QList<zip_int64_t> &indexes) {
    const zip_int64_t entries = zip_get_num_entries(za, 0);
    QHash<QString, zip_int64_t> byName;
    zip_int64_t manifestIndex = -1;
    qint64 unpacked = 0;
    for (zip_int64_t i = 0; i < entries; ++i) {
        zip_stat_t st;
        if (zip_stat_index(za, zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME)) {
            v.damage << QStringLiteral("membro %1 illeggibile").arg(i + 1);
            continue;
        }
        const QString name = QString::fromUtf8(st.name);
        if (!acceptedMemberName(name)) {
            v.damage << QStringLiteral("nome di membro non ammesso: \"%1\"").arg(name);
            continue;
        }
        if (byName.contains(name)) {
            v.damage << QStringLiteral("membro ripetuto: %1").arg(name);
            continue;
        }
        byName.insert(name, i);
        if (name == QLatin1String(kManifestName))
            manifestIndex = i;
        const qint64 size = qint64(st.size);
        const qint64 packed = qint64(st.comp_size);
        const bool stored = (st.valid & ZIP_STAT_COMP_METHOD) && st.comp_method == ZIP_CM_STORE;
        if (stored ? size != packed : size > packed * kMaxRatio + kRatioAllowance)
            v.damage << QStringLiteral("%1: si espanderebbe a %2 byte da %3")
                            .arg(name)
                            .arg(size)
                            .arg(packed);
        unpacked += size;
    }
    if (unpacked > fileSize * kMaxRatio + kRatioAllowance)
        v.damage << QStringLiteral(
                        "il contenuto si espanderebbe a %1 byte, troppi per un file di %2")
                        .arg(unpacked)
                        .arg(fileSize);
    if (!v.damage.isEmpty())
        return false;
    if (manifestIndex < 0) {
        v.damage << QStringLiteral("manca il MANIFEST");
        return false;
    }

    zip_stat_t st;
    zip_stat_index(za, zip_uint64_t(manifestIndex), 0, &st);
    if (qint64(st.size) > kMaxManifest) {
        v.damage << QStringLiteral("MANIFEST troppo grande");
        return false;
    }
    QByteArray text(qsizetype(st.size), Qt::Uninitialized);
    ZipFilePtr mf(zip_fopen_index(za, zip_uint64_t(manifestIndex), 0));
    if (!mf || zip_fread(mf.get(), text.data(), zip_uint64_t(text.size())) != text.size()) {
        v.damage << QStringLiteral("MANIFEST illeggibile: %1").arg(zipErrorText(za));
        return false;
    }
    QString why;
    v.manifest = Manifest::parse(text, &why);
    if (!v.manifest) {
        v.damage << QStringLiteral("MANIFEST non valido: %1").arg(why);
        return false;
    }
    QSet<QString> listed;
    for (const Member &m : v.manifest->members) {
        listed.insert(m.name);
        const auto at = byName.constFind(m.name);
        if (at == byName.constEnd() || m.name == QLatin1String(kManifestName)) {
            v.damage << QStringLiteral("%1: nel MANIFEST ma non nella copia").arg(m.name);
            continue;
        }
        zip_stat_t ms;
        zip_stat_index(za, zip_uint64_t(*at), 0, &ms);
        if (qint64(ms.size) != m.size)
            v.damage << QStringLiteral("%1: %2 byte, il MANIFEST ne dice %3")
                            .arg(m.name)
                            .arg(qint64(ms.size))
                            .arg(m.size);
        indexes.append(*at);
    }
    for (auto it = byName.cbegin(); it != byName.cend(); ++it)
        if (it.key() != QLatin1String(kManifestName) && !listed.contains(it.key()))
            v.damage << QStringLiteral("%1: nella copia ma non nel MANIFEST").arg(it.key());
    return v.damage.isEmpty();
}

// Reads every listed member once, checking its bytes against the manifest and each card as
// the archive check does; sink (when given) gets each member's bytes in order, and false from
// it stops the reading (error set).
using Sink = std::function<bool(const Member &member, const char *data, qint64 size, bool first)>;

void readMembers(zip_t *za, const QList<zip_int64_t> &indexes, Verification &v,
                 const Progress &progress, const Sink &sink, QString &sinkError) {
    Job job;
    job.progress = progress;
    for (const Member &m : v.manifest->members)
        job.total += m.size;
    const int currentYear = appclock::today().year();
    // Members whose bytes are read and whose sums the hasher may still be making: compared
    // with the manifest a few dozen at a time, so that the reading never waits for the sums.
    std::vector<std::pair<const Member *, std::unique_ptr<Sha256>>> summing;
    auto compareSums = [&] {
        job.hasher.drain();
        for (auto &[m, hash] : summing)
            if (m && hash->result() != m->sha256)
                v.damage << QStringLiteral("%1: il contenuto non corrisponde al MANIFEST (SHA-256)")
                                .arg(m->name);
        summing.clear();
    };
    // Whatever way the reading ends, the hasher is done with the sums before they go.
    const auto done = qScopeGuard([&] { job.hasher.drain(); });
    // The same bill entered twice, listed as the archive's check lists it.
    duplicates::GroupFinder repeated(currentYear);
    for (qsizetype k = 0; k < indexes.size(); ++k) {
        if (summing.size() >= 64)
            compareSums();
        const Member &m = v.manifest->members.at(k);
        const bool isArchive = m.name == QLatin1String(kArchiveName);
        if (isArchive && m.size % kRecordSize != 0)
            v.damage << QStringLiteral("%1: %2 byte, non un numero intero di schede")
                            .arg(m.name)
                            .arg(m.size);
        ZipFilePtr f(zip_fopen_index(za, zip_uint64_t(indexes.at(k)), 0));
        if (!f) {
            v.damage << QStringLiteral("%1: illeggibile: %2").arg(m.name, zipErrorText(za));
            continue;
        }
        auto hash = std::make_unique<Sha256>();
        qint64 total = 0;
        QByteArray partial; // the archive's bytes not yet checked as a whole card
        qint64 checked = 0; // cards checked
        bool failed = false;
        bool first = true;
        // Whole records only, so that each card is checked in one piece.
        const qint64 step = isArchive ? (kChunk / kRecordSize) * kRecordSize : kChunk;
        for (;;) {
            // The hasher meanwhile reads the buffers handed to it before.
            QByteArray &buffer = job.next();
            const zip_int64_t n = zip_fread(f.get(), buffer.data(), zip_uint64_t(step));
            if (n < 0) {
                v.damage << QStringLiteral("%1: dati danneggiati: %2")
                                .arg(m.name, QString::fromLocal8Bit(zip_file_strerror(f.get())));
                failed = true;
                break;
            }
            if (n == 0)
                break;
            if (total + n > m.size) {
                v.damage << QStringLiteral("%1: più lungo di quanto dice il MANIFEST").arg(m.name);
                failed = true;
                break;
            }
            job.handed();
            job.hasher.add(hash.get(), buffer.constData(), n, nullptr);
            if (isArchive) {
                // A short read may end inside a card: its start waits for the rest.
                partial.append(buffer.constData(), n);
                qint64 r = 0;
                for (; r + kRecordSize <= partial.size(); r += kRecordSize) {
                    repeated.add(partial.constData() + r, checked + 1);
                    const QStringList problems =
                        cardcheck::problems(partial.constData() + r, currentYear);
                    if (!problems.isEmpty())
                        v.cardProblems << QStringLiteral("scheda %1: %2")
                                              .arg(checked + 1)
                                              .arg(problems.join(QStringLiteral("; ")));
                    ++checked;
                }
                partial.remove(0, r);
            }
            if (sink && !sink(m, buffer.constData(), n, first)) {
                failed = true;
                break;
            }
            first = false;
            total += n;
            job.add(n);
        }
        if (!sinkError.isEmpty() || (sink && !failed && m.size == 0 && !sink(m, nullptr, 0, true)))
            return;
        // The sum is compared only for a member read whole; it is kept until then either way.
        const bool whole = !failed && total == m.size;
        summing.emplace_back(whole ? &m : nullptr, std::move(hash));
        if (failed)
            continue;
        if (!whole)
            v.damage << QStringLiteral("%1: %2 byte letti, il MANIFEST ne dice %3")
                            .arg(m.name)
                            .arg(total)
                            .arg(m.size);
        if (isArchive)
            v.cards = total / kRecordSize;
    }
    compareSums();
    for (const QList<qint64> &group : repeated.groups())
        v.cardProblems << duplicates::describeGroup(group);
    if (v.cards != v.manifest->cards && v.damage.isEmpty())
        v.damage << QStringLiteral("l'archivio ha %1 schede, il MANIFEST ne dice %2")
                        .arg(v.cards)
                        .arg(v.manifest->cards);
}

void settle(Verification &v) {
    if (v.status == Verification::Status::Unreadable)
        return;
    v.status = v.damage.isEmpty() && v.cardProblems.isEmpty() ? Verification::Status::Whole
                                                              : Verification::Status::Damaged;
}

QString timestamp(const QDateTime &when) {
    return when.toString(QStringLiteral("yyyy-MM-dd-HHmmss"));
}

// Writes the members and the manifest as a ZIP file at path; libzip writes it under a name
// of its own and renames it to path when it is whole.
// `changed` tells a file that changed or went away while it was read from any other failure.
bool writeZip(const QString &path, std::vector<std::unique_ptr<FileSource>> &sources,
              const QStringList &names, ManifestSource &manifest, bool compressArchive,
              QString &error, bool &changed) {
    changed = false;
    Output output;
    output.path = path;
    zip_error_init(&output.error);
    zip_error_t e;
    zip_error_init(&e);
    zip_source_t *target = zip_source_function_create(outputCallback, &output, &e);
    zip_t *za = target ? zip_open_from_source(target, ZIP_CREATE | ZIP_TRUNCATE, &e) : nullptr;
    if (!za) {
        error = QStringLiteral("impossibile scrivere %1: %2")
                    .arg(QDir::toNativeSeparators(path), zipErrorText(&e));
        zip_error_fini(&e);
        if (target)
            zip_source_free(target);
        return false;
    }
    zip_error_fini(&e);
    auto add = [&](zip_source_callback callback, void *userdata, const QString &name,
                   bool compress) {
        zip_error_t e;
        zip_error_init(&e);
        zip_source_t *src = zip_source_function_create(callback, userdata, &e);
        zip_error_fini(&e);
        if (!src)
            return false;
        const zip_int64_t index =
            zip_file_add(za, name.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        if (index < 0) {
            zip_source_free(src);
            return false;
        }
        return zip_set_file_compression(za, zip_uint64_t(index),
                                        compress ? ZIP_CM_DEFLATE : ZIP_CM_STORE,
                                        compress ? 1 : 0) == 0;
    };
    bool added = true;
    for (size_t i = 0; added && i < sources.size(); ++i)
        added = add(fileSourceCallback, sources[i].get(), names.at(qsizetype(i)),
                    i == 0 && compressArchive);
    added = added && add(manifestCallback, &manifest, QLatin1String(kManifestName), true);
    if (!added) {
        error = QStringLiteral("impossibile preparare la copia: %1").arg(zipErrorText(za));
        zip_discard(za);
        return false;
    }
    if (zip_close(za) != 0) {
        zip_error_t *e = zip_get_error(za);
        changed = zip_error_code_zip(e) == ZIP_ER_CHANGED ||
                  (zip_error_code_zip(e) == ZIP_ER_OPEN && zip_error_code_system(e) == ENOENT);
        error = changed ? QStringLiteral("un file è cambiato durante la copia; riprovare")
                : !output.failure.isEmpty() ? output.failure
                                            : zipErrorText(za);
        error = QStringLiteral("impossibile scrivere la copia: %1").arg(error);
        zip_discard(za);
        return false;
    }
    return true;
}

bool archiveWithinRatio(const QString &path) {
    int code = 0;
    zip_t *za = zip_open(native(path).constData(), ZIP_RDONLY, &code);
    if (!za)
        return false;
    zip_stat_t st;
    const bool ok = zip_stat(za, kArchiveName, 0, &st) == 0 &&
                    qint64(st.size) <= qint64(st.comp_size) * kMaxRatio + kRatioAllowance;
    zip_discard(za);
    return ok;
}
} // namespace

void setStepHook(StepHook hook) {
    stepHook() = std::move(hook);
}

QString backupFolder(const QString &dataFolder) {
    return withSlash(dataFolder) + QLatin1String(kFolderName) + u'/';
}

QString manualName(const QDateTime &when) {
    return QStringLiteral("Cartuvia-%1.zip").arg(timestamp(when));
}

QString automaticName(const QDate &day) {
    return QStringLiteral("Cartuvia-automatica-%1.zip")
        .arg(day.toString(QStringLiteral("yyyy-MM-dd")));
}

bool acceptedMemberName(const QString &name) {
    if (name == QLatin1String(kArchiveName) || name == QLatin1String(kStoreName) ||
        name == QLatin1String(kManifestName))
        return true;
    if (photoPattern().match(name).hasMatch())
        return true;
    const QString prefix = QLatin1String(kDocumentsFolder) + u'/';
    if (!name.startsWith(prefix))
        return false;
    const QString bare = name.mid(prefix.size());
    return !bare.isEmpty() && bare != u"." && bare != u".." && !bare.contains(u'/') &&
           !bare.contains(QChar(0)) && !bare.contains(QChar::ReplacementCharacter) &&
           bare.toUtf8().size() <= 255;
}

QByteArray Manifest::text() const {
    QByteArray out = QByteArray(kManifestTitle) + '\n';
    out += "versione " + version.toUtf8() + '\n';
    out += "data " + date.toString(Qt::ISODate).toUtf8() + '\n';
    out += "schede " + QByteArray::number(cards) + '\n';
    for (const Member &m : members)
        out +=
            m.sha256.toHex() + ' ' + QByteArray::number(m.size) + ' ' + escapeName(m.name) + '\n';
    return out;
}

std::optional<Manifest> Manifest::parse(const QByteArray &text, QString *error) {
    auto bad = [&](const QString &why) {
        if (error)
            *error = why;
        return std::nullopt;
    };
    if (!text.endsWith('\n'))
        return bad(QStringLiteral("testo troncato"));
    const QList<QByteArray> lines = text.left(text.size() - 1).split('\n');
    if (lines.size() < 4 || lines[0] != kManifestTitle)
        return bad(QStringLiteral("intestazione sconosciuta"));
    Manifest m;
    auto value = [&](int i, const char *key) -> std::optional<QByteArray> {
        const QByteArray prefix = QByteArray(key) + ' ';
        if (!lines[i].startsWith(prefix))
            return std::nullopt;
        return lines[i].mid(prefix.size());
    };
    const auto version = value(1, "versione");
    const auto date = value(2, "data");
    const auto cards = value(3, "schede");
    bool ok = false;
    if (!version || !date || !cards)
        return bad(QStringLiteral("mancano versione, data o numero di schede"));
    m.version = QString::fromUtf8(*version);
    m.date = QDateTime::fromString(QString::fromLatin1(*date), Qt::ISODate);
    m.cards = cards->toLongLong(&ok);
    if (!m.date.isValid() || !ok || m.cards < 0)
        return bad(QStringLiteral("data o numero di schede non validi"));
    static const QRegularExpression line(
        QStringLiteral("^([0-9a-f]{64}) (0|[1-9][0-9]{0,17}) (.+)$"));
    QSet<QString> seen;
    for (qsizetype i = 4; i < lines.size(); ++i) {
        const auto match = line.match(QString::fromUtf8(lines[i]));
        if (!match.hasMatch())
            return bad(QStringLiteral("riga %1 non valida").arg(i + 1));
        const auto name = unescapeName(match.captured(3).toUtf8());
        if (!name || !acceptedMemberName(*name) || *name == QLatin1String(kManifestName) ||
            seen.contains(*name))
            return bad(QStringLiteral("riga %1: nome non ammesso").arg(i + 1));
        seen.insert(*name);
        m.members.append({*name, match.captured(2).toLongLong(),
                          QByteArray::fromHex(match.captured(1).toLatin1())});
    }
    return m;
}

Created create(const QString &dataFolderIn, const QString &fileIn, const Progress &progress,
               const QDateTime &now) {
    Created out;
    const QString dataFolder = withSlash(dataFolderIn);
    out.file = fileIn.isEmpty() ? backupFolder(dataFolder) + manualName(now)
                                : QFileInfo(fileIn).absoluteFilePath();
    const QFileInfo target(out.file);
    const QString folder = withSlash(target.absolutePath());
    if (fileIn.isEmpty() && !QDir().mkpath(folder)) {
        out.error = QStringLiteral("impossibile creare la cartella %1")
                        .arg(QDir::toNativeSeparators(folder));
        return out;
    }
    if (!QFileInfo(folder).isDir()) {
        out.error =
            QStringLiteral("la cartella %1 non esiste").arg(QDir::toNativeSeparators(folder));
        return out;
    }
    removeLeftovers(folder);

    // The archive first, briefly holding saves back; the photos and documents after.
    QTemporaryFile archiveCopy(folder + QStringLiteral(".Cartuvia-archivio-XXXXXX"));
    if (!archiveCopy.open()) {
        out.error = QStringLiteral("impossibile scrivere nella cartella %1: %2")
                        .arg(QDir::toNativeSeparators(folder), archiveCopy.errorString());
        return out;
    }
    if (!copyArchive(dataFolder, archiveCopy, out.cards, out.error))
        return out;
    step("archivio-copiato");

    const QString partial =
        folder + QStringLiteral(".Cartuvia-") + target.fileName() + QStringLiteral(".part");
    auto fail = [&](const QString &why) {
        QFile::remove(partial);
        out.error = why;
        return out;
    };
    Job job;
    job.progress = progress;
    std::vector<std::unique_ptr<FileSource>> sources;
    QStringList names;
    ManifestSource manifest;
    QString why;
    bool written = false;
    // A photo or document replaced or removed while the copy reads it (a card saved meanwhile)
    // starts the copy again from a new list of the folder's files; the archive's copy stays.
    for (int attempt = 1;; ++attempt) {
        QList<Listed> files{{QLatin1String(kArchiveName), archiveCopy.fileName(),
                             out.cards * kRecordSize, time_t(now.toSecsSinceEpoch())}};
        files += folderFiles(dataFolder);
        step("file-elencati");
        sources.clear();
        names.clear();
        job.done = job.reported = job.total = 0;
        for (const Listed &l : files) {
            auto s = std::make_unique<FileSource>();
            s->job = &job;
            s->path = l.path;
            s->size = l.size;
            s->mtime = l.mtime;
            zip_error_init(&s->error);
            job.total += l.size;
            names << l.name;
            sources.push_back(std::move(s));
        }
        manifest = ManifestSource();
        manifest.manifest.version = QStringLiteral(CARTUVIA_VERSION);
        manifest.manifest.date = now;
        manifest.manifest.cards = out.cards;
        manifest.files = &sources;
        manifest.hasher = &job.hasher;
        manifest.names = &names;
        zip_error_init(&manifest.error);

        // An archive of near-identical cards could deflate beyond what a restore accepts from
        // a ZIP; such an archive is stored as it is instead.
        bool changed = false;
        written = writeZip(partial, sources, names, manifest, true, why, changed);
        job.hasher.drain(); // nothing is hashed into the sources once they are gone
        if (written && !archiveWithinRatio(partial)) {
            job.done = job.reported = 0;
            written = writeZip(partial, sources, names, manifest, false, why, changed);
            job.hasher.drain();
        }
        if (written || !changed || attempt == kAttempts)
            break;
        QFile::remove(partial);
        step("file-cambiato");
    }
    if (!written)
        return fail(why);
    step("zip-scritto");
    archiveCopy.close();
    archiveCopy.remove();
    if (!syncPath(partial, false))
        return fail(QStringLiteral("impossibile salvare su disco la copia: %1").arg(systemError()));
    step("zip-sincronizzato");
    if (!renameInPlace(partial, out.file))
        return fail(QStringLiteral("impossibile dare il nome %1 alla copia: %2")
                        .arg(QDir::toNativeSeparators(out.file), systemError()));
    syncPath(folder, true);
    step("copia-rinominata");
    out.members = qint64(sources.size()) + 1;
    out.bytes = QFileInfo(out.file).size();
    out.ok = true;
    return out;
}

Created createAutomatic(const QString &dataFolder, const QDateTime &now, const Progress &progress) {
    if (!QDir().mkpath(backupFolder(dataFolder))) {
        Created failed;
        failed.error = QStringLiteral("impossibile creare la cartella %1")
                           .arg(QDir::toNativeSeparators(backupFolder(dataFolder)));
        return failed;
    }
    Created out =
        create(dataFolder, backupFolder(dataFolder) + automaticName(now.date()), progress, now);
    if (out.ok)
        pruneAutomatic(dataFolder);
    return out;
}

QStringList pruneAutomatic(const QString &dataFolder, int keep) {
    const QString folder = backupFolder(dataFolder);
    QStringList names;
    for (const QString &name : QDir(folder).entryList(QDir::Files))
        if (automaticPattern().match(name).hasMatch())
            names << name;
    // The date in the name sorts as text.
    std::sort(names.begin(), names.end(), std::greater<>());
    QStringList removed;
    for (qsizetype i = keep; i < names.size(); ++i) {
        if (QFile::remove(folder + names.at(i))) {
            QFile::remove(folder + names.at(i) + QLatin1String(kVerifiedSuffix));
            removed << names.at(i);
        }
    }
    return removed;
}

Verification verify(const QString &file, const Progress &progress) {
    Verification v;
    ZipPtr za = openZip(file, v);
    if (!za)
        return v;
    v.status = Verification::Status::Damaged;
    QList<zip_int64_t> indexes;
    if (checkMemberList(za.get(), QFileInfo(file).size(), v, indexes)) {
        QString none;
        readMembers(za.get(), indexes, v, progress, {}, none);
    }
    settle(v);
    return v;
}

namespace {

// The data files of a folder that a restore puts in place, or moves away first.
QStringList dataFilesIn(const QString &folder) {
    QStringList names;
    const QDir dir(folder);
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (photoPattern().match(name).hasMatch())
            names << name;
    for (const char *fixed : {kArchiveName, Archive::kJournalName, kStoreName, kDocumentsFolder})
        if (QFileInfo::exists(folder + QLatin1String(fixed)))
            names << QLatin1String(fixed);
    return names;
}

bool emptyFolder(const QString &folder) {
    return QDir(folder)
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
        .isEmpty();
}

// Staging folders left by a restore that was cut short.
void removeStaleStaging(const QString &parent, const QString &prefix) {
    const QDir dir(parent);
    for (const QString &name :
         dir.entryList({prefix + QStringLiteral("*")}, QDir::Dirs | QDir::Hidden))
        QDir(parent + name).removeRecursively();
}

} // namespace

Restored restore(const QString &file, const QString &dataFolderIn, bool replace,
                 const Progress &progress) {
    Restored out;
    const QString dataFolder = withSlash(QFileInfo(dataFolderIn).absoluteFilePath());
    const QString target = dataFolder.chopped(1);
    const QFileInfo targetInfo(target);
    if (targetInfo.exists() && !targetInfo.isDir()) {
        out.error = QStringLiteral("%1 non è una cartella").arg(QDir::toNativeSeparators(target));
        return out;
    }
    if (QFileInfo::exists(dataFolder + QLatin1String(kArchiveName)) && !replace) {
        out.error = QStringLiteral("la cartella %1 contiene già un archivio: per sostituirlo "
                                   "serve --replace (i file attuali vanno in %2)")
                        .arg(QDir::toNativeSeparators(target),
                             QLatin1String(kFolderName) + u'/' + QLatin1String(kBeforeRestore) +
                                 QStringLiteral("AAAA-MM-GG-hhmmss"));
        return out;
    }

    // A missing or empty folder is filled beside it and renamed into place whole; a folder
    // with files of its own gets the restored files one by one, the archive last.
    const bool whole = !targetInfo.exists() || emptyFolder(target);
    const QString parent = withSlash(targetInfo.absolutePath());
    const QString stagingPrefix =
        whole ? QStringLiteral(".") + targetInfo.fileName() + QStringLiteral(".ripristino-")
              : QStringLiteral(".ripristino-");
    const QString stagingParent = whole ? parent : dataFolder;
    if (!QDir().mkpath(stagingParent)) {
        out.error = QStringLiteral("impossibile creare la cartella %1")
                        .arg(QDir::toNativeSeparators(stagingParent));
        return out;
    }
    removeStaleStaging(stagingParent, stagingPrefix);
    QByteArray templ = native(stagingParent + stagingPrefix + QStringLiteral("XXXXXX"));
    if (!::mkdtemp(templ.data())) {
        out.error = QStringLiteral("impossibile scrivere nella cartella %1: %2")
                        .arg(QDir::toNativeSeparators(stagingParent), systemError());
        return out;
    }
    const QString staging = withSlash(QFile::decodeName(templ));
    struct StagingGuard {
        QString path;
        ~StagingGuard() {
            if (!path.isEmpty())
                QDir(path).removeRecursively();
        }
    } guard{staging};

    Verification &v = out.verification;
    ZipPtr za = openZip(file, v);
    if (!za) {
        out.error = v.status == Verification::Status::Damaged
                        ? QStringLiteral("copia danneggiata, nulla ripristinato")
                        : v.damage.join(QStringLiteral("; "));
        return out;
    }
    v.status = Verification::Status::Damaged;
    QList<zip_int64_t> indexes;
    if (!checkMemberList(za.get(), QFileInfo(file).size(), v, indexes)) {
        settle(v);
        out.error = QStringLiteral("copia danneggiata, nulla ripristinato");
        return out;
    }

    qint64 needed = 0;
    for (const Member &m : v.manifest->members)
        needed += m.size;
    struct statvfs fs;
    if (::statvfs(native(staging).constData(), &fs) == 0 &&
        needed > qint64(fs.f_bavail) * qint64(fs.f_frsize)) {
        out.error = QStringLiteral("spazio insufficiente in %1: servono %2 MB")
                        .arg(QDir::toNativeSeparators(stagingParent))
                        .arg(needed >> 20);
        return out;
    }

    // Unpack into the staging folder: only names checked above, each created new there.
    DirectWriter writer;
    QString sinkError;
    bool hasDocuments = false;
    const Sink sink = [&](const Member &m, const char *data, qint64 size, bool first) {
        if (first) {
            if (m.name.startsWith(QLatin1String(kDocumentsFolder) + u'/') && !hasDocuments) {
                hasDocuments = true;
                if (::mkdir(native(staging + QLatin1String(kDocumentsFolder)).constData(), 0755) !=
                    0) {
                    sinkError = systemError();
                    return false;
                }
            }
            if (!writer.begin(native(staging + m.name), O_CREAT | O_EXCL | O_NOFOLLOW, 0644)) {
                sinkError = writer.failed() ? writer.error()
                                            : QStringLiteral("%1: %2").arg(m.name, systemError());
                return false;
            }
            ++out.files;
            step("ripristino-file");
        }
        if (!writer.append(data, size)) {
            sinkError = writer.error();
            return false;
        }
        return true;
    };
    readMembers(za.get(), indexes, v, progress, sink, sinkError);
    if (!writer.finish() && sinkError.isEmpty())
        sinkError = writer.error();
    settle(v);
    if (!sinkError.isEmpty()) {
        out.error = QStringLiteral("impossibile scrivere la copia ripristinata: %1").arg(sinkError);
        return out;
    }
    if (!v.damage.isEmpty()) {
        out.error = QStringLiteral("copia danneggiata, nulla ripristinato");
        return out;
    }
    // Every restored file reaches the disk before any takes its final name.
    {
        const int sfd = ::open(native(staging).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const bool synced = sfd >= 0 && ::syncfs(sfd) == 0;
        if (sfd >= 0)
            ::close(sfd);
        if (!synced) {
            out.error = QStringLiteral("impossibile salvare su disco i file ripristinati: %1")
                            .arg(systemError());
            return out;
        }
    }
    step("ripristino-preparato");

    if (whole) {
        // rename() replaces an empty folder in one step.
        if (!renameInPlace(staging, target)) {
            out.error = QStringLiteral("impossibile mettere al suo posto la cartella %1: %2")
                            .arg(QDir::toNativeSeparators(target), systemError());
            return out;
        }
        guard.path.clear();
        syncPath(parent, true);
    } else {
        const QStringList current = dataFilesIn(dataFolder);
        const QStringList incoming = dataFilesIn(staging);
        // Whatever of the folder's own data the restore would cover goes aside first.
        QStringList moving;
        for (const QString &name : current)
            if (name != QLatin1String(kStoreName) || incoming.contains(name))
                moving << name;
        if (!moving.isEmpty()) {
            const QString aside = backupFolder(dataFolder) + QLatin1String(kBeforeRestore) +
                                  timestamp(appclock::now()) + u'/';
            if (!QDir().mkpath(aside)) {
                out.error = QStringLiteral("impossibile creare la cartella %1")
                                .arg(QDir::toNativeSeparators(aside));
                return out;
            }
            // The archive first: a folder cut short here has no archive, and a new restore
            // into it needs no --replace.
            std::stable_partition(moving.begin(), moving.end(), [](const QString &n) {
                return n == QLatin1String(kArchiveName) ||
                       n == QLatin1String(Archive::kJournalName);
            });
            for (const QString &name : moving) {
                if (!renameInPlace(dataFolder + name, aside + name)) {
                    out.error = QStringLiteral("impossibile spostare %1 in %2: %3")
                                    .arg(name, QDir::toNativeSeparators(aside), systemError());
                    return out;
                }
            }
            out.movedTo = aside;
            syncPath(aside, true);
            syncPath(dataFolder, true);
        }
        step("spostati-i-vecchi");
        // The archive last: until it is there, the folder is not taken for a restored one.
        QStringList order = incoming;
        std::stable_partition(order.begin(), order.end(),
                              [](const QString &n) { return n != QLatin1String(kArchiveName); });
        for (const QString &name : order) {
            if (!renameInPlace(staging + name, dataFolder + name)) {
                out.error = QStringLiteral("impossibile mettere al suo posto %1: %2")
                                .arg(name, systemError());
                return out;
            }
        }
        syncPath(dataFolder, true);
    }
    out.cards = v.cards;
    out.ok = true;
    return out;
}

QList<Entry> list(const QString &dataFolder) {
    QList<Entry> out;
    const QString folder = backupFolder(dataFolder);
    for (const QFileInfo &info :
         QDir(folder).entryInfoList({QStringLiteral("Cartuvia-*.zip")}, QDir::Files)) {
        Entry e;
        e.file = info.absoluteFilePath();
        e.name = info.fileName();
        e.bytes = info.size();
        if (const auto m = manualPattern().match(e.name); m.hasMatch()) {
            e.date = QDateTime::fromString(m.captured(1), QStringLiteral("yyyy-MM-dd-HHmmss"));
        } else if (const auto a = automaticPattern().match(e.name); a.hasMatch()) {
            e.automatic = true;
            e.date =
                QDateTime(QDate::fromString(a.captured(1), QStringLiteral("yyyy-MM-dd")), QTime());
        } else {
            continue;
        }
        int code = 0;
        if (zip_t *za = zip_open(native(e.file).constData(), ZIP_RDONLY, &code)) {
            zip_stat_t st;
            if (zip_stat(za, kManifestName, 0, &st) == 0 && qint64(st.size) <= kMaxManifest) {
                QByteArray text(qsizetype(st.size), Qt::Uninitialized);
                if (zip_file_t *f = zip_fopen(za, kManifestName, 0)) {
                    if (zip_fread(f, text.data(), st.size) == qint64(st.size)) {
                        if (const auto m = Manifest::parse(text, nullptr)) {
                            e.cards = m->cards;
                            e.date = m->date;
                        }
                    }
                    zip_fclose(f);
                }
            }
            zip_discard(za);
        }
        QFile mark(e.file + QLatin1String(kVerifiedSuffix));
        if (mark.open(QIODevice::ReadOnly)) {
            const QList<QByteArray> parts = mark.readAll().trimmed().split(' ');
            if (parts.size() == 3 && parts[1].toLongLong() == info.size() &&
                parts[2].toLongLong() == info.lastModified().toSecsSinceEpoch())
                e.checked = parts[0] == "integra" ? Entry::Checked::Whole : Entry::Checked::Damaged;
        }
        out.append(e);
    }
    std::sort(out.begin(), out.end(),
              [](const Entry &a, const Entry &b) { return a.date > b.date; });
    return out;
}

void recordVerification(const QString &file, const Verification &v) {
    const QFileInfo info(file);
    if (v.status == Verification::Status::Unreadable || !info.exists())
        return;
    const QByteArray line =
        (v.status == Verification::Status::Whole ? "integra " : "danneggiata ") +
        QByteArray::number(info.size()) + ' ' +
        QByteArray::number(info.lastModified().toSecsSinceEpoch()) + '\n';
    QSaveFile out(file + QLatin1String(kVerifiedSuffix));
    if (out.open(QIODevice::WriteOnly) && out.write(line) == line.size())
        out.commit();
}

} // namespace backup
