#include "archive/FolderLock.h"

#include "base/FileIo.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <mutex>

namespace folderlock {

namespace {

// The bytes of the lock file: writers take the first exclusively, the desktop program the
// second shared. The third is the writers' turnstile, held while waiting for the first: a
// writer that gives the folder back and wants it again at once (an import, card after card)
// queues behind one that waits already (a restore), instead of taking it again before it.
constexpr qint64 kWriterByte = 0;
constexpr qint64 kInUseByte = 1;
constexpr qint64 kTurnstileByte = 2;

std::atomic<int> g_defaultWait{kDefaultWait};

// One name per folder however it was spelt ("dir", "dir/", "./dir").
QString keyOf(const QString &folder) {
    const QFileInfo info(folder);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

QString lockPath(const QString &key) {
    return key + u'/' + QLatin1String(kFileName);
}

// Opens (creating when missing) the folder's lock file, never through a link.
int openLockFile(const QString &key, QString *error) {
    const QString path = lockPath(key);
    int fd = fileio::openNoFollow(path, O_RDWR | O_CREAT, 0600);
    if (fd < 0 && error)
        *error = QStringLiteral("impossibile aprire il file di blocco %1: %2")
                     .arg(QDir::toNativeSeparators(path), fileio::errorText());
    return fd;
}

// The writer holds of this thread: folder key -> depth.
thread_local QHash<QString, int> t_held;

std::mutex g_inUseMutex;
int g_inUseFd = -1;
QString g_inUseKey;

} // namespace

Writer::Writer(const QString &folder, int waitMs) : m_folder(keyOf(folder)) {
    int &depth = t_held[m_folder];
    if (depth > 0) {
        ++depth;
        m_nested = true;
        m_ok = true;
        return;
    }
    m_fd = openLockFile(m_folder, &m_error);
    if (m_fd < 0) {
        t_held.remove(m_folder);
        return;
    }
    const int wait = waitMs < 0 ? defaultWait() : waitMs;
    const QDeadlineTimer deadline(wait);
    bool granted = fileio::lockRange(m_fd, kTurnstileByte, 1, true, wait);
    if (granted) {
        granted =
            fileio::lockRange(m_fd, kWriterByte, 1, true,
                              wait == 0 ? 0 : std::max<int>(1, int(deadline.remainingTime())));
        const int error = errno;
        fileio::unlockRange(m_fd, kTurnstileByte, 1);
        errno = error;
    }
    if (!granted) {
        m_error = errno == EAGAIN
                      ? QStringLiteral("la cartella %1 è occupata da un altro programma che vi "
                                       "scrive (un salvataggio, un'importazione o un ripristino "
                                       "in corso): riprovare fra poco")
                            .arg(QDir::toNativeSeparators(m_folder))
                      : QStringLiteral("impossibile bloccare la cartella %1: %2")
                            .arg(QDir::toNativeSeparators(m_folder), fileio::errorText());
        fileio::closeFd(m_fd);
        m_fd = -1;
        t_held.remove(m_folder);
        return;
    }
    depth = 1;
    m_ok = true;
}

Writer::~Writer() {
    if (!m_ok)
        return;
    auto it = t_held.find(m_folder);
    if (it != t_held.end() && --*it <= 0)
        t_held.erase(it);
    if (!m_nested)
        fileio::closeFd(m_fd); // the lock goes with the descriptor
}

bool heldByThisThread(const QString &folder) {
    return t_held.value(keyOf(folder)) > 0;
}

void setDefaultWait(int milliseconds) {
    g_defaultWait = milliseconds;
}

int defaultWait() {
    return g_defaultWait;
}

bool holdInUse(const QString &folder, QString *error) {
    const QString key = keyOf(folder);
    std::lock_guard lock(g_inUseMutex);
    if (g_inUseFd >= 0 && g_inUseKey == key)
        return true;
    QString why;
    const int fd = openLockFile(key, &why);
    if (fd < 0 || !fileio::lockRange(fd, kInUseByte, 1, false, defaultWait())) {
        if (fd >= 0)
            why = QStringLiteral("impossibile segnare la cartella %1 come aperta: %2")
                      .arg(QDir::toNativeSeparators(key), fileio::errorText());
        fileio::closeFd(fd);
        if (error)
            *error = why;
        return false;
    }
    fileio::closeFd(g_inUseFd);
    g_inUseFd = fd;
    g_inUseKey = key;
    return true;
}

void dropInUse() {
    std::lock_guard lock(g_inUseMutex);
    fileio::closeFd(g_inUseFd);
    g_inUseFd = -1;
    g_inUseKey.clear();
}

QString inUseFolder() {
    std::lock_guard lock(g_inUseMutex);
    return g_inUseKey;
}

bool inUseElsewhere(const QString &folder) {
    const QString key = keyOf(folder);
    {
        // Asked through this process's own hold, which does not meet itself.
        std::lock_guard lock(g_inUseMutex);
        if (g_inUseFd >= 0 && g_inUseKey == key)
            return fileio::rangeHeldElsewhere(g_inUseFd, kInUseByte, 1);
    }
    if (fileio::kindOf(lockPath(key)) == fileio::Kind::Missing)
        return false;
    const int fd = fileio::openNoFollow(lockPath(key), O_RDONLY);
    if (fd < 0)
        return true; // a lock file that cannot be read is no proof that nobody has it open
    const bool held = fileio::rangeHeldElsewhere(fd, kInUseByte, 1);
    fileio::closeFd(fd);
    return held;
}

} // namespace folderlock
