#include "archive/SafeFile.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace safefile {

bool commit(QSaveFile &out, qint64 expected)
{
    if (!out.flush() || out.size() != expected) {
        out.cancelWriting(); // the temporary file is discarded with the object
        return false;
    }
    return out.commit();
}

bool write(const QString &path, const QByteArray &bytes)
{
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    if (out.write(bytes) != bytes.size()) {
        out.cancelWriting();
        return false;
    }
    return commit(out, bytes.size());
}

bool isStream(const QString &path)
{
    if (path == QStringLiteral("-"))
        return true;
    const QByteArray name = QFile::encodeName(path);
    struct stat st;
    if (::stat(name.constData(), &st) == 0 && !S_ISREG(st.st_mode))
        return true;
    // /dev/stdout, /dev/fd/N and /proc/self/fd/N lead through /proc to whatever a descriptor
    // is, a regular file included, and are never to be replaced by a file of their own.
    QByteArray hop = name;
    for (int i = 0; i < 40; ++i) {
        struct stat link;
        if (::lstat(hop.constData(), &link) != 0 || !S_ISLNK(link.st_mode))
            break;
        char target[PATH_MAX];
        const ssize_t n = ::readlink(hop.constData(), target, sizeof target - 1);
        if (n <= 0)
            break;
        const QByteArray next(target, n);
        if (next.startsWith("/proc/"))
            return true;
        hop = next.startsWith('/') ? next : hop.left(hop.lastIndexOf('/') + 1) + next;
    }
    const qsizetype slash = name.lastIndexOf('/');
    char folder[PATH_MAX];
    return slash > 0 && ::realpath(name.left(slash).constData(), folder) != nullptr &&
           QByteArray(folder).startsWith("/proc/");
}

Destination::Destination(const QString &path) : m_path(path), m_stream(safefile::isStream(path))
{
    if (m_stream)
        m_device = std::make_unique<QFile>();
    else
        m_device = std::make_unique<QSaveFile>(path);
}

Destination::~Destination()
{
    cancel();
}

bool Destination::open(QIODevice::OpenMode extra)
{
    if (!m_stream) {
        if (!m_device->open(QIODevice::WriteOnly | extra)) {
            m_error = m_device->errorString();
            return false;
        }
        return true;
    }
    int fd = STDOUT_FILENO;
    QFileDevice::FileHandleFlags flags = QFileDevice::DontCloseHandle;
    if (m_path != QStringLiteral("-")) {
        // Appending: a device or FIFO does not mind, and /dev/stdout led to a file opened
        // with ">>" keeps what it held.
        fd = ::open(QFile::encodeName(m_path).constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
        if (fd < 0) {
            m_error = QString::fromLocal8Bit(::strerror(errno));
            return false;
        }
        flags = QFileDevice::AutoCloseHandle;
    }
    auto *file = static_cast<QFile *>(m_device.get());
    if (!file->open(fd, QIODevice::WriteOnly | extra, flags)) {
        m_error = file->errorString();
        if (flags == QFileDevice::AutoCloseHandle)
            ::close(fd);
        return false;
    }
    return true;
}

bool Destination::finish(qint64 expected)
{
    if (!m_device->isOpen()) {
        if (m_error.isEmpty())
            m_error = QStringLiteral("file non aperto");
        return false;
    }
    if (!m_stream) {
        auto *save = static_cast<QSaveFile *>(m_device.get());
        const bool whole = save->flush() && save->size() == expected;
        if (!whole) {
            m_error = save->error() != QFileDevice::NoError ? save->errorString()
                                                             : QStringLiteral("scrittura incompleta");
            save->cancelWriting();
            return false;
        }
        if (!save->commit()) {
            m_error = save->errorString();
            return false;
        }
        return true;
    }
    // A stream has no size to compare: every write was checked as it went, and the flush
    // tells of the last buffered bytes (a full device refuses them here).
    const bool flushed = m_device->flush();
    if (!flushed)
        m_error = m_device->errorString();
    m_device->close();
    return flushed;
}

void Destination::cancel()
{
    if (!m_device || !m_device->isOpen())
        return;
    // A QSaveFile is never closed by hand: cancelled, its temporary file goes with it.
    if (!m_stream)
        static_cast<QSaveFile *>(m_device.get())->cancelWriting();
    else
        m_device->close();
}

bool Destination::writeAll(const QByteArray &bytes)
{
    if (!open())
        return false;
    if (m_device->write(bytes) != bytes.size()) {
        m_error = m_device->errorString();
        cancel();
        return false;
    }
    return finish(bytes.size());
}

QString Destination::errorString() const
{
    return m_error.isEmpty() ? m_device->errorString() : m_error;
}

} // namespace safefile
