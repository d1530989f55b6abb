#pragma once
#include "base/FileIo.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

class QFileSystemWatcher;

namespace syncing {

// Watches the program folder while the desktop program runs: conflict copies appearing, and the
// archive replaced behind the program's back (another file under the name, or cards changed by
// another program). What it last saw of the archive is what the program shows; a save checks
// against it (checkBeforeSave) so that a card shown from an old file is never written over a
// different card.
class FolderWatch : public QObject {
    Q_OBJECT
public:
    // The first look at the archive: taken before the constructor returns, or on the watch's
    // thread (a large archive takes a while), with waitForFirstLook() before a card is shown.
    enum class FirstLook { Now, OnThread };
    explicit FolderWatch(const QString &folder, FirstLook first = FirstLook::Now,
                         QObject *parent = nullptr);
    ~FolderWatch() override;

    // The watch of this run (nullptr when none: the command line, tests without one).
    static FolderWatch *current();

    bool hasConflicts() const { return m_conflicts; }
    // A reading of the archive is under way (or done and not yet taken by the window's thread).
    bool isReading() const { return m_reading.joinable(); }
    // Returns once the first look at the archive is over (at once when it is).
    void waitForFirstLook();
    // Looks at the folder now (the watcher calls it after a short quiet time). tell: whether
    // the user is to be told of a changed card (a save that stopped has told already).
    void check(bool tell = true);

    // The card at position as this watch last saw it (a quick hash of its record); nullopt
    // when unknown. A reading of the archive under way is waited for.
    std::optional<size_t> seenHash(qint64 position);
    static size_t recordHash(const char *record);
    // This program wrote the record at position itself: what the watch has seen there is that,
    // so a second save before the watch looks again is not taken for another program's.
    void noteWritten(qint64 position, const char *record);

signals:
    void conflictsChanged(bool present);
    // Cards of the archive differ from what was last seen: their positions (1-based).
    void archiveChanged(const std::vector<qint64> &positions, bool replaced, bool tell);

private:
    // What a reading of the archive found: the file's identity, size and time, and the hash of
    // each record (unset when the file had not moved since the last reading).
    struct Seen {
        std::optional<fileio::Identity> identity;
        std::pair<qint64, qint64> stamp{-1, -1};
        std::optional<std::vector<size_t>> hashes;
        bool read = false; // false: the archive could not be read, what was seen stays
    };
    static Seen readArchive(const QString &folder, std::pair<qint64, qint64> lastStamp,
                            bool haveHashes);
    // Reads the archive off the window's thread; tell whether the user is to be told of
    // changes when the reading is done.
    void startReading(bool tell);
    void readingDone();
    // Makes what a reading found the watch's own.
    void take(Seen seen);

    QString m_folder;
    QFileSystemWatcher *m_watcher;
    QTimer m_quiet;
    bool m_conflicts = false;
    bool m_first = true;
    std::optional<fileio::Identity> m_identity;
    std::pair<qint64, qint64> m_stamp{-1, -1}; // size and time of the file last read
    std::vector<size_t> m_hashes;
    // A large archive takes a while to read: that is done on a thread of its own, one reading
    // at a time, and a change noticed meanwhile starts one more afterwards.
    std::thread m_reading;
    std::mutex m_resultMutex;
    std::optional<Seen> m_result; // what the reading found, until the window's thread takes it
    bool m_readingTells = false;
    bool m_firstLookPending = false; // the reading under way is the first look
    std::optional<bool> m_again;     // another reading asked for meanwhile, and whether it tells
};

// The message a save shows instead of writing (empty: the save may go on): conflict copies not
// merged yet, or the archive replaced since the card at position (0: a new card) was shown.
// A replaced archive is looked at again at once, so the editor is told to show the current card.
QString checkBeforeSave(const QString &folder, qint64 position);

} // namespace syncing
