/*
 * Wraps POSIX calls so that callers get a plain yes, no or empty answer, with the reason left in
 * errno. Paths are turned into the system's file name encoding right at each call. Whole reads and
 * writes loop over calls that may move fewer bytes than asked, and both forms of writing share one
 * loop. The functions keep no state between calls, so a descriptor from openNoFollow stays the
 * caller's to close. An error text must be asked for before another call changes errno.
 */
#include "base/FileIo.h"

#include <QDeadlineTimer>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fileio {

namespace {

QByteArray native(const QString &path) {
    return QFile::encodeName(path);
}

Kind kindOfMode(mode_t mode) {
    if (S_ISREG(mode))
        return Kind::File;
    if (S_ISDIR(mode))
        return Kind::Folder;
    if (S_ISLNK(mode))
        return Kind::Link;
    return Kind::Other;
}

bool renameWith(const QString &from, const QString &to, unsigned flags) {
    return ::renameat2(AT_FDCWD, native(from).constData(), AT_FDCWD, native(to).constData(),
                       flags) == 0;
}

} // namespace

QString errorText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

QString errorText() {
    return errorText(errno);
}

// Moves the pointer and the offset forward by what each read brought: for 10 bytes at offset 100,
// a first read of 4 leaves 6 to read at offset 104. A size of 0 succeeds without touching the
// file.
bool readFully(int fd, char *data, qint64 size, qint64 offset) {
    while (size > 0) {
        const ssize_t n = ::pread(fd, data, size_t(size), offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // End of file is no system error and leaves errno as it was, so an older value would
            // pass for the reason.
            if (n == 0)
                errno = 0;
            return false;
        }
        data += n;
        size -= n;
        offset += n;
    }
    return true;
}

std::optional<QByteArray> readFile(const QString &path, qint64 cap) {
    const int fd = openNoFollow(path, O_RDONLY);
    if (fd < 0)
        return std::nullopt;
    struct stat st;
    std::optional<QByteArray> out;
    // The branch is empty because fstat has already set errno; the two refusals below must set
    // their own.
    if (::fstat(fd, &st) != 0) {
    } else if (!S_ISREG(st.st_mode)) {
        errno = EINVAL;
    } else if (st.st_size > cap) {
        errno = EFBIG;
    } else {
        // The size measured above decides how much is read: a file that shrinks meanwhile gives
        // nullopt, one that grows is cut at that size. An empty file gives an empty array, which
        // is not nullopt.
        QByteArray bytes(qsizetype(st.st_size), Qt::Uninitialized);
        if (readFully(fd, bytes.data(), bytes.size(), 0))
            out = std::move(bytes);
    }
    // Closing can change errno, so the reason for a failed read is carried over it.
    const int error = errno;
    ::close(fd);
    errno = error;
    return out;
}

namespace {

// Writes all of size bytes through one call that writes some of them, going on after short
// writes and interruptions; a write of nothing (a full disk may answer so) is ENOSPC.
template <typename WriteSome> bool writeAll(const char *data, qint64 size, WriteSome writeSome) {
    // The third argument tells the callback how much is already written: after 4 of 10 bytes it
    // gets data + 4, 6 and 4.
    for (qint64 done = 0; done < size;) {
        const ssize_t n = writeSome(data + done, size - done, done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = ENOSPC;
            return false;
        }
        done += n;
    }
    return true;
}

} // namespace

bool writeFully(int fd, const char *data, qint64 size, qint64 offset) {
    return writeAll(data, size, [&](const char *from, qint64 left, qint64 done) {
        return ::pwrite(fd, from, size_t(left), off_t(offset + done));
    });
}

bool writeFully(int fd, const char *data, qint64 size) {
    return writeAll(data, size, [&](const char *from, qint64 left, qint64) {
        // The descriptor's own position moves with each write, so the count already done is not
        // needed here.
        return ::write(fd, from, size_t(left));
    });
}

bool sync(int fd) {
    while (::fsync(fd) != 0) {
        if (errno != EINTR)
            return false;
    }
    return true;
}

bool syncFileSystem(int fd) {
    while (::syncfs(fd) != 0) {
        if (errno != EINTR)
            return false;
    }
    return true;
}

bool syncPath(const QString &path) {
    const int fd = ::open(native(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = sync(fd);
    const int error = errno;
    ::close(fd);
    errno = error;
    return ok;
}

bool replace(const QString &from, const QString &to) {
    return ::rename(native(from).constData(), native(to).constData()) == 0;
}

bool moveNew(const QString &from, const QString &to) {
    return renameWith(from, to, RENAME_NOREPLACE);
}

bool exchange(const QString &a, const QString &b) {
    return renameWith(a, b, RENAME_EXCHANGE);
}

Kind kindOf(const QString &path) {
    struct stat st;
    if (::lstat(native(path).constData(), &st) != 0)
        return Kind::Missing;
    return kindOfMode(st.st_mode);
}

std::optional<Identity> identityOf(const QString &path) {
    struct stat st;
    if (::lstat(native(path).constData(), &st) != 0)
        return std::nullopt;
    // Inode numbers are unique only within one device, so both are needed to tell files apart.
    return Identity{st.st_dev, st.st_ino};
}

std::optional<Identity> identityOf(int fd) {
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return std::nullopt;
    return Identity{st.st_dev, st.st_ino};
}

int openNoFollow(const QString &path, int flags, mode_t mode) {
    for (;;) {
        const int fd =
            ::open(native(path).constData(), flags | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EINTR)
            return fd;
    }
}

void closeFd(int fd) {
    if (fd >= 0)
        ::close(fd);
}

namespace {

bool setLock(int fd, short type, qint64 start, qint64 length) {
    // Zeroed first because open-file-description locks require l_pid to be 0. A length of 0
    // reaches to the end of the file, however far it grows.
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = off_t(start);
    fl.l_len = off_t(length);
    return ::fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

} // namespace

// Polls with pauses of 1, 2, 4 ms and so on up to 50 ms. With waitMs 5 the tries fall at about 0,
// 1, 3 and 7 ms, so the wait can overrun by the last pause. Errors other than a held lock or an
// interruption end it at once.
bool lockRange(int fd, qint64 start, qint64 length, bool exclusive, int waitMs) {
    const QDeadlineTimer deadline(std::max(waitMs, 0));
    unsigned pause = 1000;
    while (!setLock(fd, exclusive ? F_WRLCK : F_RDLCK, start, length)) {
        if (errno != EACCES && errno != EAGAIN && errno != EINTR)
            return false;
        if (waitMs <= 0 || deadline.hasExpired()) {
            errno = EAGAIN;
            return false;
        }
        ::usleep(pause);
        pause = std::min(pause * 2, 50000u);
    }
    return true;
}

void unlockRange(int fd, qint64 start, qint64 length) {
    setLock(fd, F_UNLCK, start, length);
}

bool rangeHeldElsewhere(int fd, qint64 start, qint64 length) {
    struct flock fl {};
    // Asking as a writer makes shared locks count too. The kernel overwrites fl with a conflicting
    // lock, or sets its type to F_UNLCK when there is none; locks held through this same open file
    // do not conflict.
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = off_t(start);
    fl.l_len = off_t(length);
    if (::fcntl(fd, F_OFD_GETLK, &fl) != 0)
        return true; // not knowing is taken as held: the caller refuses rather than intrudes
    return fl.l_type != F_UNLCK;
}

} // namespace fileio
