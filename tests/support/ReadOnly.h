/*
 * Takes write access away from a path when the guard is built and gives it back when it is
 * destroyed. Construction reports failure only through ok(), so check that before relying on the
 * guard. Both ends choose their method by geteuid(), so the user must stay the same in between.
 */
#pragma once
#include <QFile>
#include <QString>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

// Makes a file or folder read-only for this process for the guard's lifetime. Permission bits
// do not stop root, so under root the file system's immutable flag does it.
class ReadOnly
{
public:
    explicit ReadOnly(const QString &path) : m_path(QFile::encodeName(path))
    {
        struct stat st;
        if (::stat(m_path.constData(), &st) != 0)
            return;
        // The file type is masked off: 0100644 is kept as 0644 for the destructor and becomes 0444
        // meanwhile.
        m_mode = st.st_mode & 07777;
        if (::geteuid() != 0) {
            m_ok = ::chmod(m_path.constData(), m_mode & ~0222) == 0;
            return;
        }
        m_ok = setImmutable(true);
    }
    ~ReadOnly()
    {
        if (::geteuid() == 0)
            setImmutable(false);
        else
            ::chmod(m_path.constData(), m_mode);
    }
    bool ok() const { return m_ok; }
    QString why() const
    {
        return QStringLiteral("cannot make %1 read-only (as root this needs a file system with the "
                              "immutable flag, such as ext4, for the temporary folder)")
            .arg(QString::fromLocal8Bit(m_path));
    }

private:
    bool setImmutable(bool on)
    {
        // An immutable file cannot be opened for writing, so clearing the flag needs read-only
        // access too.
        const int fd = ::open(m_path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return false;
        int flags = 0;
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        ::close(fd);
        return done;
    }

    QByteArray m_path;
    mode_t m_mode = 0;
    bool m_ok = false;
};

