/*
 * Stores cards as fixed-size records in one file and reads them singly, in sequence or in parallel
 * runs. Writes take the folder's writer lock first, then the file lock. A rewrite also saves the
 * old record to a journal, which recoverJournal() puts back at the next read-write open, while a
 * read-only open lays it over the reads in memory. Reads of both kinds apply that overlay, so they
 * agree. The test hooks and the lock timeout are shared by the whole process.
 */
#include "archive/Archive.h"

#include "archive/FolderLock.h"
#include "archive/ProgramFolder.h"
#include "base/FileIo.h"

#include <QFile>
#include <QDeadlineTimer>
#include <QFileInfo>

#include <algorithm>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// A function-local static is built on first use, so the hook does not depend on the order in which
// static objects are initialised.
Archive::WriteHook &writeHook()
{
    static Archive::WriteHook h;
    return h;
}

Archive::ReadHook &readHook()
{
    static Archive::ReadHook h;
    return h;
}

int &lockTimeout()
{
    static int ms = Archive::kDefaultLockTimeout;
    return ms;
}

constexpr char kJournalMagic[8] = {'C', 'R', 'T', 'V', 'J', 'R', 'N', '1'};
// Magic, position, old record, check sum. With 2662-byte records that is 2682 bytes, and the sum
// starts at offset 2678.
constexpr qint64 kJournalSize = 8 + 8 + kRecordSize + 4;

// 32-bit FNV-1a. The cast to unsigned char keeps bytes from 0x80 up from being sign-extended,
// which would change the sum.
quint32 fnv1a(const char *data, qint64 size)
{
    quint32 h = 2166136261u;
    for (qint64 i = 0; i < size; ++i) {
        h ^= static_cast<unsigned char>(data[i]);
        h *= 16777619u;
    }
    return h;
}

bool syncFolder(const QString &folder)
{
    return fileio::syncPath(folder);
}

using fileio::readFully;

// A journal that is whole and carries its check sum: the card position and its old record.
// A journal that is not whole was cut before its sync, when the archive was not touched yet.
// opened tells whether the journal could be read at all.
std::optional<std::pair<qint64, QByteArray>> readJournal(const QByteArray &jpath, bool &opened)
{
    const int jfd = fileio::openNoFollow(QFile::decodeName(jpath), O_RDONLY);
    opened = jfd >= 0;
    if (jfd < 0)
        return std::nullopt;
    QByteArray journal(kJournalSize, '\0');
    struct stat st;
    // The size must match exactly, so an emptied or cut journal is rejected before its contents
    // are looked at.
    const bool whole = ::fstat(jfd, &st) == 0 && st.st_size == kJournalSize &&
                       readFully(jfd, journal.data(), kJournalSize, 0);
    ::close(jfd);
    if (!whole || std::memcmp(journal.constData(), kJournalMagic, 8) != 0)
        return std::nullopt;
    quint32 sum = 0;
    qint64 pos = 0;
    // memcpy because offset 2678 is not aligned for a 4-byte integer. Both numbers are in the
    // machine's own byte order, as rewrite() stores them.
    std::memcpy(&sum, journal.constData() + 16 + kRecordSize, 4);
    std::memcpy(&pos, journal.constData() + 8, 8);
    // The sum covers everything before it, so a damaged position is caught as well as a damaged
    // record.
    if (sum != fnv1a(journal.constData(), 16 + kRecordSize))
        return std::nullopt;
    return std::make_pair(pos, journal.mid(16, kRecordSize));
}

} // namespace

void Archive::setWriteHook(WriteHook hook) { writeHook() = std::move(hook); }
void Archive::setReadHook(ReadHook hook) { readHook() = std::move(hook); }

Archive::Archive(const QString &folder, Mode mode)
    : m_folder(folder.isEmpty() ? programfolder::path() : folder), m_mode(mode)
{
    if (!m_folder.endsWith(u'/'))
        m_folder += u'/';
    m_path = m_folder + QLatin1String(kFileName);
}

Archive::~Archive() { close(); }

QString Archive::journalPath() const { return m_folder + QLatin1String(kJournalName); }

// Reads errno at the moment of the call, so call it before anything else that may change errno. It
// returns false so that callers can return its result directly.
bool Archive::fail(const QString &what)
{
    m_error = what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
    return false;
}

bool Archive::open()
{
    // Reopening is allowed: the earlier descriptor and any overlay go first.
    close();
    if (m_mode == Mode::ReadOnly) {
        // Never through a link: the archive is the folder's own file.
        m_fd = fileio::openNoFollow(m_path, O_RDONLY);
        if (m_fd < 0)
            return fail(QStringLiteral("impossibile aprire %1").arg(m_path));
        loadJournalOverlay();
        return true;
    }
    m_fd = fileio::openNoFollow(m_path, O_RDWR | O_CREAT, 0644);
    if (m_fd < 0)
        return fail(QStringLiteral("impossibile aprire o creare %1").arg(m_path));
    // The roll-back writes through m_fd, so it has to come after the open. If it fails the object
    // ends up closed, and no caller can work on a card that may be half written.
    if (QFileInfo::exists(journalPath()) && !recoverJournal()) {
        close();
        return false;
    }
    return true;
}

void Archive::close()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    // Positions start at 1, so 0 matches no card and switches the overlay off.
    m_journalPos = 0;
    m_journalRecord.clear();
}

void Archive::loadJournalOverlay()
{
    bool opened = false;
    const auto j = readJournal(QFile::encodeName(journalPath()), opened);
    const auto n = count();
    // The roll-back puts the card back only at a position the archive holds.
    if (j && n && j->first >= 1 && j->first <= *n) {
        m_journalPos = j->first;
        m_journalRecord = j->second;
    }
}

// The size is asked of the file at each call, so cards appended by another process are counted.
// 5330 bytes give 2 cards, and trailingBytes() reports the remaining 6.
std::optional<qint64> Archive::count()
{
    struct stat st;
    if (m_fd < 0 || ::fstat(m_fd, &st) != 0) {
        fail(QStringLiteral("impossibile leggere la dimensione di %1").arg(m_path));
        return std::nullopt;
    }
    return qint64(st.st_size) / kRecordSize;
}

std::optional<qint64> Archive::trailingBytes()
{
    struct stat st;
    if (m_fd < 0 || ::fstat(m_fd, &st) != 0) {
        fail(QStringLiteral("impossibile leggere la dimensione di %1").arg(m_path));
        return std::nullopt;
    }
    return qint64(st.st_size) % kRecordSize;
}

bool Archive::readRecord(qint64 pos, char *record)
{
    const auto n = count();
    if (!n)
        return false;
    if (pos < 1 || pos > *n) {
        m_error = QStringLiteral("nessuna scheda in posizione %1 (l'archivio ne contiene %2)").arg(pos).arg(*n);
        return false;
    }
    // rewrite() also reads the old card through here. Its archive is open read-write, where no
    // overlay is loaded, so it gets the bytes on disk.
    if (pos == m_journalPos) {
        std::memcpy(record, m_journalRecord.constData(), kRecordSize);
        return true;
    }
    if (!readFully(m_fd, record, kRecordSize, (pos - 1) * kRecordSize))
        return fail(QStringLiteral("impossibile leggere la scheda %1").arg(pos));
    return true;
}

std::optional<TScheda> Archive::readCard(qint64 pos)
{
    char record[kRecordSize];
    if (!readRecord(pos, record))
        return std::nullopt;
    return TScheda::decode(record);
}

// Safe to run in several threads at once because each call has its own block, reads at explicit
// offsets and changes no member. An early stop by fn returns true; false means a failed read.
bool Archive::readRecords(qint64 first, qint64 end,
                          const std::function<bool(const char *, qint64)> &fn) const
{
    QByteArray block(qint64(kBlockRecords) * kRecordSize, Qt::Uninitialized);
    for (qint64 done = first; done < end;) {
        // The last block may be short: 150 records are read as 64, 64 and 22.
        const qint64 take = std::min<qint64>(kBlockRecords, end - done);
        if (readHook() && !readHook()(done + 1))
            return false;
        if (!readFully(m_fd, block.data(), take * kRecordSize, done * kRecordSize))
            return false;
        // The block holds positions done + 1 to done + take. With done = 64 and the journal at
        // position 70, the old card replaces the record at index 5.
        if (m_journalPos > done && m_journalPos <= done + take)
            std::memcpy(block.data() + (m_journalPos - 1 - done) * kRecordSize,
                        m_journalRecord.constData(), kRecordSize);
        for (qint64 i = 0; i < take; ++i)
            if (!fn(block.constData() + i * kRecordSize, done + i + 1))
                return true;
        done += take;
    }
    return true;
}

bool Archive::forEach(const std::function<bool(const char *, qint64)> &fn)
{
    // The count is taken once, so cards appended during the scan are not visited.
    const auto n = count();
    if (!n)
        return false;
    if (!readRecords(0, *n, fn))
        return fail(QStringLiteral("impossibile leggere %1").arg(m_path));
    return true;
}

bool Archive::scan(const QString &folder, Mode mode,
                   const std::function<bool(const char *, qint64)> &fn, QString *error) {
    Archive archive(folder, mode);
    if (archive.open() && archive.forEach(fn))
        return true;
    if (error)
        *error = archive.errorString();
    return false;
}

bool Archive::scanInParts(const QString &folder, Mode mode,
                          const std::function<void(int parts)> &start, const PartFn &fn,
                          QString *error) {
    Archive archive(folder, mode);
    // When the open fails, the empty optional skips the body and the reason is still in the
    // archive object for the caller.
    if (const auto n = archive.open() ? archive.count() : std::nullopt) {
        const int parts = partsFor(*n);
        // start runs before any record is delivered. forEachInParts() may lower the number of
        // parts but never raises it, so run numbers stay below what start was told.
        start(parts);
        if (archive.forEachInParts(parts, fn))
            return true;
    }
    if (error)
        *error = archive.errorString();
    return false;
}

int Archive::partsFor(qint64 records)
{
    constexpr qint64 kPartsFrom = 8192;
    if (records < kPartsFrom)
        return 1;
    // hardware_concurrency() may return 0 when the number of cores is unknown; the clamp makes
    // that 1.
    return int(std::clamp<unsigned>(std::thread::hardware_concurrency(), 1, 4));
}

bool Archive::forEachInParts(int parts, const PartFn &fn)
{
    const auto n = count();
    if (!n)
        return false;
    // At least one part, so the division below is never by zero, and no more parts than records.
    // Ten records in three parts split at 0, 3, 6 and 10; an empty archive gives one empty run.
    parts = int(std::clamp<qint64>(parts, 1, std::max<qint64>(1, *n)));
    // Part i covers the records [first(i), first(i + 1)).
    auto first = [&](int i) { return *n * i / parts; };
    // One char per part, not vector<bool>: that packs flags into shared words, and threads setting
    // neighbouring flags would race.
    std::vector<char> failed(size_t(parts), 0);
    auto readPart = [&](int part) {
        failed[size_t(part)] = !readRecords(first(part), first(part + 1),
                                            [&](const char *record, qint64 position) {
                                                fn(part, record, position);
                                                return true;
                                            });
    };
    std::vector<std::thread> threads;
    for (int part = 1; part < parts; ++part)
        threads.emplace_back(readPart, part);
    readPart(0);
    // The threads use this function's locals by reference, and the flags may be read only once all
    // of them have finished.
    for (std::thread &t : threads)
        t.join();
    if (std::find(failed.begin(), failed.end(), 1) != failed.end())
        return fail(QStringLiteral("impossibile leggere %1").arg(m_path));
    return true;
}

bool Archive::writeAt(int fd, const char *data, qint64 size, qint64 offset)
{
    if (writeHook())
        return writeHook()(fd, data, size, offset) == size;
    return fileio::writeFully(fd, data, size, offset);
}

// Sets the wait for the file lock and the folder lock's default together.
void Archive::setLockTimeout(int milliseconds)
{
    lockTimeout() = milliseconds;
    folderlock::setDefaultWait(milliseconds);
}

bool Archive::lock() { return waitForLock(F_SETLK, F_WRLCK); }

// A file that cannot be identified, open or by name, counts as replaced. append() and rewrite()
// ask this while holding the folder lock and before they write.
bool Archive::stillAtPath()
{
    // A restore (or anything else) may have put another file at the path since the open: what
    // this object would write then goes into a file that is no longer the archive.
    const auto open = fileio::identityOf(m_fd);
    const auto named = fileio::identityOf(m_path);
    if (open && named && *open == *named)
        return true;
    m_error = QStringLiteral("l'archivio %1 è stato sostituito da un altro programma (un "
                             "ripristino?) dopo che era stato aperto: nulla è stato scritto; "
                             "riaprire l'archivio e riprovare")
                  .arg(m_path);
    return false;
}

bool Archive::waitForLock(int command, short type)
{
    // Another copy of the program (or anything else) may hold the lock: wait a little for it,
    // but never freeze the window on a lock that is not given back.
    struct flock fl{};
    // Start and length stay 0, which locks the whole file however far it grows. The zeroed l_pid
    // is required by the open-file-description commands.
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    const QDeadlineTimer deadline(lockTimeout());
    unsigned pause = 1000;
    // Only a lock held elsewhere or an interrupted call is retried; other errors fail at once. The
    // deadline is checked after an attempt, so even a timeout of 0 tries once.
    while (::fcntl(m_fd, command, &fl) != 0) {
        if (errno != EACCES && errno != EAGAIN && errno != EINTR)
            return fail(QStringLiteral("impossibile bloccare %1").arg(m_path));
        if (deadline.hasExpired()) {
            m_error = QStringLiteral("%1 è bloccato da un altro programma").arg(m_path);
            return false;
        }
        ::usleep(pause);
        // The pauses run 1, 2, 4, 8, 16, 32 and then 50 milliseconds, so a short lock is noticed
        // quickly and a long one costs little.
        pause = std::min(pause * 2, 50000u);
    }
    return true;
}

bool Archive::holdSaves()
{
    // An open-file-description lock: a save of this same process conflicts with it too (a
    // process's own record locks never do), and closing another descriptor of the file does
    // not drop it. A shared lock is enough to keep out the saves' exclusive one.
    if (m_fd < 0) {
        m_error = QStringLiteral("l'archivio non è aperto");
        return false;
    }
    if (!waitForLock(F_OFD_SETLK, F_RDLCK))
        return false;
    // A rewrite may have finished, or died, between the open and the lock.
    m_journalPos = 0;
    m_journalRecord.clear();
    // A read-write open has already rolled the journal back, so only a read-only archive needs the
    // overlay.
    if (m_mode == Mode::ReadOnly)
        loadJournalOverlay();
    return true;
}

// Drops the process's record lock taken by lock(). The lock from holdSaves() belongs to the open
// file description and stays until close().
void Archive::unlock()
{
    struct flock fl{};
    fl.l_type = F_UNLCK;
    fl.l_whence = SEEK_SET;
    ::fcntl(m_fd, F_SETLK, &fl);
}

std::optional<qint64> Archive::append(const TScheda &card)
{
    if (m_fd < 0 || m_mode != Mode::ReadWrite) {
        m_error = QStringLiteral("l'archivio non è aperto in scrittura");
        return std::nullopt;
    }
    // The card is encoded before any lock is taken, to keep the time under lock short.
    char record[kRecordSize];
    card.encode(record);
    const folderlock::Writer folder(m_folder, lockTimeout());
    if (!folder.ok()) {
        m_error = folder.errorString();
        return std::nullopt;
    }
    if (!stillAtPath() || !lock())
        return std::nullopt;
    std::optional<qint64> result;
    struct stat st;
    if (::fstat(m_fd, &st) != 0) {
        fail(QStringLiteral("impossibile leggere la dimensione di %1").arg(m_path));
    } else {
        // The size is read under the lock, so the position cannot be taken by another process. For
        // 5330 bytes n is 2: the card goes to offset 5324, over the fragment, and becomes card 3.
        const qint64 n = qint64(st.st_size) / kRecordSize;
        if (!writeAt(m_fd, record, kRecordSize, n * kRecordSize) || !fileio::sync(m_fd)) {
            // A write cut short (disk full, file size limit) leaves the file as it was.
            const int error = errno;
            if (::ftruncate(m_fd, st.st_size) == 0)
                fileio::sync(m_fd);
            errno = error;
            fail(QStringLiteral("impossibile scrivere la scheda %1").arg(n + 1));
        } else {
            // Set only after the sync, so a returned position means the card has been flushed.
            result = n + 1;
        }
    }
    unlock();
    return result;
}

bool Archive::rewrite(qint64 pos, const TScheda &card)
{
    if (m_fd < 0 || m_mode != Mode::ReadWrite) {
        m_error = QStringLiteral("l'archivio non è aperto in scrittura");
        return false;
    }
    const folderlock::Writer folder(m_folder, lockTimeout());
    if (!folder.ok()) {
        m_error = folder.errorString();
        return false;
    }
    if (!stillAtPath() || !lock())
        return false;
    char record[kRecordSize];
    card.encode(record);
    bool ok = false;
    QByteArray journal(kJournalSize, '\0');
    // The old record goes straight into its place in the journal. A position out of range stops
    // here, before a journal exists, with the error text readRecord() set.
    if (readRecord(pos, journal.data() + 16)) {
        std::memcpy(journal.data(), kJournalMagic, 8);
        const qint64 p = pos;
        std::memcpy(journal.data() + 8, &p, 8);
        const quint32 sum = fnv1a(journal.constData(), 16 + kRecordSize);
        std::memcpy(journal.data() + 16 + kRecordSize, &sum, 4);
        const QByteArray jpath = QFile::encodeName(journalPath());
        const int jfd = fileio::openNoFollow(journalPath(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (jfd < 0) {
            fail(QStringLiteral("impossibile scrivere il giornale %1").arg(journalPath()));
        } else {
            // The archive may be touched only after the journal's bytes and its folder entry are
            // both synced. Otherwise a power cut could leave a half-written card with no journal
            // to restore it.
            const bool journaled = writeAt(jfd, journal.constData(), kJournalSize, 0) &&
                                   fileio::sync(jfd) && syncFolder(m_folder);
            ::close(jfd);
            if (!journaled) {
                // The archive is still unchanged here, so the journal can go. fail() comes first
                // because unlink may change errno.
                fail(QStringLiteral("impossibile scrivere il giornale %1").arg(journalPath()));
                ::unlink(jpath.constData());
            } else if (!writeAt(m_fd, record, kRecordSize, (pos - 1) * kRecordSize) ||
                       !fileio::sync(m_fd)) {
                // The journal stays: the next open puts the old card back whole.
                fail(QStringLiteral("impossibile scrivere la scheda %1").arg(pos));
            } else if (::unlink(jpath.constData()) != 0 && ::truncate(jpath.constData(), 0) != 0) {
                // A journal that stays behind would put the old card back at the next open:
                // the new card is on disk, but the save cannot be called done.
                fail(QStringLiteral("impossibile rimuovere il giornale %1").arg(journalPath()));
            } else {
                // An emptied journal (when it could not be removed) is discarded at the next open.
                syncFolder(m_folder);
                ok = true;
            }
        }
    }
    unlock();
    return ok;
}

// Takes no lock, so a rewrite in progress can show up here as a journal that is present.
Archive::JournalState Archive::journalState() const
{
    JournalState state;
    state.present = QFileInfo::exists(journalPath());
    bool opened = false;
    if (const auto j = readJournal(QFile::encodeName(journalPath()), opened))
        state.position = j->first;
    return state;
}

// Called by open() once m_fd is open for writing. The journal is read only under both locks: read
// earlier, it could belong to a save still running, and that save would be undone.
bool Archive::recoverJournal()
{
    const QByteArray jpath = QFile::encodeName(journalPath());
    const folderlock::Writer folder(m_folder, lockTimeout());
    if (!folder.ok()) {
        m_error = folder.errorString();
        return false;
    }
    if (!lock())
        return false;
    // Stays true when there is nothing to put back, as when another process finished its save
    // while this one waited for the locks.
    bool ok = true;
    bool opened = false;
    if (const auto j = readJournal(jpath, opened)) {
        const qint64 pos = j->first;
        const auto n = count();
        // A position outside the archive writes nothing, because it would leave a gap or start
        // before the file; the journal is then discarded.
        if (n && pos >= 1 && pos <= *n) {
            ok = writeAt(m_fd, j->second.constData(), kRecordSize, (pos - 1) * kRecordSize) &&
                 fileio::sync(m_fd);
            if (!ok)
                fail(QStringLiteral("impossibile ripristinare la scheda %1").arg(pos));
        }
    }
    // A journal that cannot be read is left where it is: it may still hold the old card.
    if (ok && opened) {
        ::unlink(jpath.constData());
        // Comes after the restored card was synced, so a crash in between only repeats the same
        // roll-back.
        syncFolder(m_folder);
    }
    unlock();
    return ok;
}
