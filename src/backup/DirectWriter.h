#pragma once
#include <QByteArray>
#include <QString>

#include <memory>
#include <sys/types.h>

namespace backup {

// Writes files one after another past the page cache (O_DIRECT), on a few threads of its own:
// the disk takes the bytes straight from these buffers while the caller reads and sums the
// next ones. A backup or a restore of gigabytes of photos then costs no copying into the cache
// and pushes nothing else out of it. Where the file system refuses direct writes, the same
// bytes go through the cache. Nothing written here is on the disk for good until the caller
// syncs it (fsync or syncfs).
class DirectWriter {
public:
    DirectWriter();
    ~DirectWriter(); // waits for everything queued
    DirectWriter(const DirectWriter &) = delete;
    DirectWriter &operator=(const DirectWriter &) = delete;

    // Opens a new file (flags as open(2): O_WRONLY is implied) and makes it the current one;
    // the one before is queued whole. False with errno set when it cannot be opened.
    bool begin(const QByteArray &path, int flags, mode_t mode);
    // Adds bytes at the end of the current file. False once anything failed.
    bool append(const char *data, qint64 size);
    // Rewrites bytes already appended to the current file (offset + size <= size()).
    void patch(qint64 offset, const char *data, qint64 size);
    qint64 size() const; // of the current file so far
    // Queues the rest of the current file, which is closed once written.
    void end();
    // Ends the current file and waits until every file is written and closed. False after
    // the first failure, which error() names.
    bool finish();
    bool failed() const;
    QString error() const;

    // Test seam: false writes every file through the page cache, as on a file system without
    // direct writes.
    static void setDirectAllowed(bool allowed);
    static bool directAllowed();

    struct Shared;
    struct File;

private:
    std::shared_ptr<Shared> m_shared;
    std::shared_ptr<File> m_file;
    char *m_buffer = nullptr; // of the current file, from m_bufferStart on
    qint64 m_bufferStart = 0;
    qint64 m_used = 0;

    void submit(qint64 length);
};

} // namespace backup
