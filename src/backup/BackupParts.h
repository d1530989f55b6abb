#pragma once
// The pieces the backup jobs share (backup/ only): names and limits of a copy, the test seam
// of the writers' steps, libzip's reasons in Italian, the hasher, the members as libzip writes
// them, and the reading and checking of a copy's members that verify and restore both do.
#include "backup/Backup.h"
#include "backup/Sha256.h"

#include <QByteArray>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <zip.h>

#include <condition_variable>
#include <ctime>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace backup::parts {

inline constexpr char kArchiveName[] = "Bollette.pro";
inline constexpr char kManifestTitle[] = "Cartuvia copia di sicurezza 1";
inline constexpr char kVerifiedSuffix[] = ".verifica";
inline constexpr char kBeforeRestore[] = "prima-del-ripristino-";
inline constexpr char kPartialSuffix[] = ".zip.part";
inline constexpr qint64 kChunk = 1 << 20;
// A backup of this program never holds a manifest of this size (a million members).
inline constexpr qint64 kMaxManifest = 128ll << 20;
// Card records are mostly padding and deflate very well; photos and documents are stored.
// Nothing written here unpacks to more than this many times its packed size, plus a little.
inline constexpr qint64 kMaxRatio = 400;
inline constexpr qint64 kRatioAllowance = 1 << 20;
// Copies started again when a file changes under them, before the backup gives up.
inline constexpr int kAttempts = 3;

// The test seam's named points (setStepHook()).
void step(const char *name);

const QRegularExpression &photoPattern();
const QRegularExpression &manualPattern();
const QRegularExpression &automaticPattern();
QString withSlash(QString folder);
QByteArray native(const QString &path);
QString timestamp(const QDateTime &when);
// libzip's reasons in the user's words (libzip has English ones only), with the system's
// reason when there is one.
QString zipErrorText(zip_error_t *error);
QString zipErrorText(zip_t *za);
QString zipErrorText(zip_file_t *f);

// ---------- writing ----------

// A member's running sum and, once its last chunk went through, its digest. Shared by whoever
// hands chunks over and the hasher, so that it lives as long as either still uses it: a
// reading that stops early (a failing write) may drop its own part at once.
struct Sum {
    Sha256 hash;
    QByteArray digest;
};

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
    void add(const std::shared_ptr<Sum> &sum, const char *data, qint64 size, bool last) {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_work.size() < kWaiting; });
        m_work.push_back({sum, data, size, last});
        if (m_work.size() == 1)
            m_changed.notify_all();
    }
    void drain() {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_work.empty(); });
    }

private:
    struct Work {
        std::shared_ptr<Sum> sum;
        const char *data = nullptr;
        qint64 size = 0;
        bool last = false;
    };
    void run() {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_changed.wait(lock, [this] { return m_stop || !m_work.empty(); });
            if (m_work.empty())
                return;
            const Work w = m_work.front();
            lock.unlock();
            w.sum->hash.add(w.data, w.size);
            if (w.last)
                w.sum->digest = w.sum->hash.result();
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

// A member read from a file as libzip writes it, hashed on the way, so that each byte is read
// once. The manifest member comes last and is made when libzip reaches it.
struct FileSource {
    Job *job = nullptr;
    QString path;
    qint64 size = 0; // as listed; a file that changed since is an error
    time_t mtime = 0;
    int fd = -1;
    qint64 offset = 0;   // of the file, read so far
    qint64 given = 0;    // of the job's buffer, handed to libzip
    qint64 buffered = 0; // of the job's buffer, filled
    std::shared_ptr<Sum> sum =
        std::make_shared<Sum>(); // digest set once the whole file went through
    zip_error_t error{};
};

struct ManifestSource {
    Manifest manifest;
    Hasher *hasher = nullptr;
    std::vector<std::unique_ptr<FileSource>> *files = nullptr;
    QStringList *names = nullptr;
    QByteArray text;
    qint64 offset = 0;
    zip_error_t error{};
};

// Writes the members and the manifest as a ZIP file at path; libzip writes it under a name
// of its own and renames it to path when it is whole.
// `changed` tells a file that changed or went away while it was read from any other failure.
bool writeZip(const QString &path, std::vector<std::unique_ptr<FileSource>> &sources,
              const QStringList &names, ManifestSource &manifest, bool compressArchive,
              QString &error, bool &changed);
// Whether the archive member of the ZIP at path unpacks within what a restore accepts.
bool archiveWithinRatio(const QString &path);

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
ZipPtr openZip(const QString &file, Verification &v);
// Everything about the member list that can be known without unpacking: the manifest, names
// that may be written into a folder, sizes within what the file's own size allows. Fills
// v.manifest and the index of each member; false (with v.damage) when the list cannot be
// trusted.
bool checkMemberList(zip_t *za, qint64 fileSize, Verification &v, QList<zip_int64_t> &indexes);
// Reads every listed member once, checking its bytes against the manifest and each card as
// the archive check does; sink (when given) gets each member's bytes in order, and false from
// it stops the reading (error set).
using Sink = std::function<bool(const Member &member, const char *data, qint64 size, bool first)>;

void readMembers(zip_t *za, const QList<zip_int64_t> &indexes, Verification &v,
                 const Progress &progress, const Sink &sink, QString &sinkError);
void settle(Verification &v);

} // namespace backup::parts
