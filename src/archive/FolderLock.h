#pragma once
#include <QString>

// The one lock of a program folder, shared by every program and thread that writes into it.
//
// It lives in a lock file of its own in the folder (kFileName), never renamed, replaced or
// removed by anything, so that a restore that moves Bollette.pro aside, or any rename of it,
// cannot break it. Two kinds of hold, on two bytes of that file:
//
// - Writer: exclusive. Taken by every writer of the folder's data for its whole
//   check-and-write: the editor's Salva, the import for each card's check and append, the
//   restore for its whole run, the merge of another computer's cards. Whatever decides the
//   write (is the card stored already? which position? the duplicate rule) is looked at again
//   while it is held. Archive::append() and Archive::rewrite() take it themselves when their
//   thread does not hold it yet, so that no writer can leave it out. Within one thread it is
//   re-entrant (a Writer made while the thread holds one for the same folder is granted at
//   once); between threads and processes it is exclusive.
// - In use: shared, held by the desktop program for as long as it has the folder open
//   (holdInUse()). A restore that replaces the folder's data refuses while anyone else holds
//   it (inUseElsewhere()).
//
// Locks go with their holder: a program that is killed or crashes never leaves the folder
// locked.
namespace folderlock {

inline constexpr char kFileName[] = ".Cartuvia.lock";

// How long a writer waits for the folder by default before it fails, rather than freeze a
// window on a lock that is not given back.
inline constexpr int kDefaultWait = 5000; // milliseconds

class Writer {
public:
    // Waits at most waitMs (-1: the default, setDefaultWait()) for the folder.
    explicit Writer(const QString &folder, int waitMs = -1);
    ~Writer();
    Writer(const Writer &) = delete;
    Writer &operator=(const Writer &) = delete;

    bool ok() const { return m_ok; }
    // Why the lock was not granted (Italian, for the user).
    QString errorString() const { return m_error; }

private:
    QString m_folder;
    int m_fd = -1;
    bool m_ok = false;
    bool m_nested = false;
    QString m_error;
};

// Whether the calling thread holds the Writer lock of folder.
bool heldByThisThread(const QString &folder);

// Tests shorten the wait (the archive's setLockTimeout() sets it too).
void setDefaultWait(int milliseconds);
int defaultWait();

// The desktop program's "in use" hold, one per process: holdInUse() takes it (dropping one on
// another folder), dropInUse() gives it back. False, with the reason, when the folder's lock
// file cannot be made (a folder that cannot be written: nothing in it can be changed either).
bool holdInUse(const QString &folder, QString *error = nullptr);
void dropInUse();
// The folder this process holds in use; empty when none.
QString inUseFolder();

// True when another program (or another open in this process than holdInUse()'s) has the
// folder open in use. A folder without a lock file is open nowhere.
bool inUseElsewhere(const QString &folder);

} // namespace folderlock
