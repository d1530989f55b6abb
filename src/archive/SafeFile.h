#pragma once
#include <QByteArray>
#include <QFile>
#include <QSaveFile>
#include <QString>

#include <memory>

// Every file the program replaces (photos, attached documents, the password store) is written
// to a temporary file and moved into place only when all of it reached the disk: a failure or
// a crash leaves the old file whole.
namespace safefile {

// Writes bytes to path atomically; false (old file untouched) on any failure.
bool write(const QString &path, const QByteArray &bytes);

// Finishes a streamed QSaveFile: flushes it, checks that `expected` bytes reached the new file
// and commits. QSaveFile::commit() alone can report success after a short buffered write
// (a full disk, a file size limit), so the size is checked first. Cancels on any failure.
bool commit(QSaveFile &out, qint64 expected);

// True for "-" (standard output) and for a path that names something other than a regular
// file or a link to one: a FIFO, a device, /dev/stdout. Such a path is written straight into:
// replacing it with a new regular file would leave a FIFO's reader with nothing and, for root,
// turn a device node into a file.
bool isStream(const QString &path);

// The file a command writes where the user asked: a regular (or new) file through a temporary
// file that replaces it only when complete, a stream (see isStream) straight. Dropped before
// finish(), a temporary file is discarded and a previous file stays whole.
class Destination
{
public:
    explicit Destination(const QString &path);
    ~Destination();
    Destination(const Destination &) = delete;
    Destination &operator=(const Destination &) = delete;

    bool open(QIODevice::OpenMode extra = {});
    QFileDevice &device() { return *m_device; }
    bool isStream() const { return m_stream; }
    // Checks that `expected` bytes went out, then commits the temporary file or flushes the
    // stream. False on any failure, with errorString() telling why.
    bool finish(qint64 expected);
    void cancel();
    // Writes all of bytes and finishes.
    bool writeAll(const QByteArray &bytes);
    QString errorString() const;

private:
    QString m_path;
    bool m_stream = false;
    std::unique_ptr<QFileDevice> m_device;
    QString m_error;
};

} // namespace safefile
