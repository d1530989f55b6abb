#pragma once
#include "archive/TScheda.h"

#include <QString>
#include <functional>
#include <optional>

// The archive file Bollette.pro: a bare sequence of 2662-byte card records, addressed by
// 1-based position. An Archive object is opened, used briefly by one handler and closed
// (by close() or the destructor); nothing survives between handlers.
//
// Writes are durable before they report success: each written record is flushed and synced.
// Every write holds the folder's writer lock (archive/FolderLock.h; a caller that decides its
// write on what it read takes it first, for both), and stops when the path no longer names the
// file opened (a restore put another archive there). The file is never opened through a link.
// An append holds an exclusive lock on the file for the count-and-write, so two copies of the
// program sharing a folder never write the same position; a lock that another process does not
// give back within a few seconds makes the write fail rather than freeze the program. An append
// that fails leaves the file at its old size. A rewrite in place first saves the
// old record in a small journal beside the archive (synced), so a crash or a power cut
// mid-write leaves the old card or the new one, never a mix: the next open rolls back.
class Archive
{
public:
    enum class Mode { ReadWrite, ReadOnly };

    static constexpr const char *kFileName = "Bollette.pro";
    static constexpr const char *kJournalName = "Bollette.pro-journal";
    static constexpr int kBlockRecords = 64;  // records per sequential read

    explicit Archive(const QString &folder = QString(), Mode mode = Mode::ReadWrite);
    ~Archive();
    Archive(const Archive &) = delete;
    Archive &operator=(const Archive &) = delete;

    // ReadWrite creates a missing file empty (never truncates one that exists) and rolls back
    // an interrupted rewrite. ReadOnly never creates anything and fails on a missing file; it
    // shows the cards the next read-write open will keep: a whole journal's saved card is read
    // in place of the record at its position (in memory only, no file changes), a journal cut
    // before its sync is ignored as the roll-back ignores it.
    bool open();
    void close();
    bool isOpen() const { return m_fd >= 0; }
    QString path() const { return m_path; }
    QString errorString() const { return m_error; }

    std::optional<qint64> count();          // whole records only
    std::optional<qint64> trailingBytes();  // size of a fragment after the last whole record

    // Card at position pos (1 <= pos <= count) as raw record bytes, or decoded.
    bool readRecord(qint64 pos, char *record);
    std::optional<TScheda> readCard(qint64 pos);

    // Every whole record in file order, read in large blocks; fn gets the record bytes and the
    // card's position and returns false to stop early. Returns false on a read failure.
    bool forEach(const std::function<bool(const char *record, qint64 position)> &fn);

    // The same records split into `parts` runs of neighbouring cards, each read by a thread of
    // its own (the first by the calling thread), so that a large archive is read by several
    // cores at once. fn gets the run number, the record and its position, in file order within
    // each run, and must only touch what belongs to its run. Returns false on a read failure.
    // Opens the archive of folder, gives fn every record in file order (as forEach) and closes
    // it. False, with the reason in error, when the archive cannot be opened or read.
    static bool scan(const QString &folder, Mode mode,
                     const std::function<bool(const char *record, qint64 position)> &fn,
                     QString *error);

    using PartFn = std::function<void(int part, const char *record, qint64 position)>;
    bool forEachInParts(int parts, const PartFn &fn);
    // Opens the archive of folder, tells start how many runs its records will come in (so that
    // each run can have room of its own), gives fn the records (as forEachInParts) and closes
    // it. False, with the reason in error, when the archive cannot be opened or read; what the
    // runs got before a read failed is left with them.
    static bool scanInParts(const QString &folder, Mode mode,
                            const std::function<void(int parts)> &start, const PartFn &fn,
                            QString *error);
    // How many runs a scan of this many records is worth: one below a few thousand cards,
    // else one per core, up to four.
    static int partsFor(qint64 records);

    // Overwrites the card at pos (1 <= pos <= count); false on any failure.
    bool rewrite(qint64 pos, const TScheda &card);
    // Writes the card after the last whole record (over any trailing fragment) and returns
    // its position.
    std::optional<qint64> append(const TScheda &card);

    // A journal left beside the archive by an interrupted rewrite, looked at without touching
    // it. position is set when the journal is whole and will put that card back at the next
    // read-write open; a journal cut before its sync is removed then without changing a card.
    struct JournalState {
        bool present = false;
        std::optional<qint64> position;
    };
    JournalState journalState() const;

    // Test seam: when set, every write of record or journal bytes goes through it; it writes
    // what it likes and returns the number of bytes written (less than asked = failure).
    using WriteHook = std::function<qint64(int fd, const char *data, qint64 size, qint64 offset)>;
    static void setWriteHook(WriteHook hook);
    // Test seam: when set, a read of a block of records that starts at position (1-based)
    // fails where it returns false, as a disk error would.
    using ReadHook = std::function<bool(qint64 position)>;
    static void setReadHook(ReadHook hook);

    // How long a write waits for a lock that another process holds before it fails.
    static constexpr int kDefaultLockTimeout = 5000; // milliseconds
    static void setLockTimeout(int milliseconds);

    // Keeps every save out (of this process too) until close(), waiting for one in progress as
    // a save waits, so that the records read meanwhile are one moment's archive; the journal is
    // looked at again under the lock. For a copy of the whole file: hold it briefly, since a
    // save waits only kDefaultLockTimeout before it fails.
    bool holdSaves();

private:
    // Records [first, end) (0-based) in blocks, from any thread; fn returns false to stop early.
    // False on a read failure; nothing is recorded in the error text.
    bool readRecords(qint64 first, qint64 end,
                     const std::function<bool(const char *, qint64)> &fn) const;
    bool fail(const QString &what);
    bool writeAt(int fd, const char *data, qint64 size, qint64 offset);
    bool lock();
    // False, with the reason, when the path names another file than the one opened.
    bool stillAtPath();
    bool waitForLock(int command, short type);
    void unlock();
    bool recoverJournal();
    void loadJournalOverlay();
    QString journalPath() const;

    QString m_folder;
    QString m_path;
    Mode m_mode;
    int m_fd = -1;
    QString m_error;
    // ReadOnly: the card a whole journal puts back at the next read-write open (0 = none).
    qint64 m_journalPos = 0;
    QByteArray m_journalRecord;
};
