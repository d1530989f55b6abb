/*
 * Gathers the bytes of one current file into aligned buffers and queues each full buffer, with its
 * offset, for a few threads that pwrite() it. The caller's side goes begin(), append() and
 * patch(), then end(), which queues the rest. Each queued task shares ownership of its File, so
 * whichever thread drops the last reference trims, patches and closes it. One mutex and one
 * condition variable guard the queue, the free buffers and the counts. The first failure is kept
 * and later pieces are dropped unwritten, so only finish() can tell that everything went out.
 */
#include "backup/DirectWriter.h"

#include "base/FileIo.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <new>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace backup {

namespace {

// Direct writes want their address, offset and length in whole blocks of the device; 4096
// covers the devices of 512 and of 4096 bytes alike.
constexpr qint64 kAlign = 4096;
// A whole number of kAlign blocks, so every buffer of a file starts at an aligned offset.
constexpr qint64 kBufferSize = 2 << 20;
constexpr size_t kBuffers = 24; // in hand and queued: 48 MB at most
constexpr int kThreads = 6;     // a few writes in flight keep the disk's queue fed

// Read once in begin(): a file already open keeps the mode it started with.
std::atomic<bool> allowDirect{true};

// 5000 becomes 8192; 4096 and 0 stay as they are.
qint64 roundUp(qint64 n) {
    return (n + kAlign - 1) / kAlign * kAlign;
}

} // namespace

struct DirectWriter::Shared {
    struct Task {
        std::shared_ptr<File> file;
        char *buffer = nullptr;
        qint64 offset = 0;
        qint64 length = 0;
    };

    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Task> tasks;
    std::vector<char *> freeBuffers;
    std::vector<char *> allBuffers;
    int busy = 0;      // tasks being written
    int openFiles = 0; // begun and not yet closed
    bool stop = false;
    std::atomic<bool> failed{false};
    QString error;
    std::vector<std::thread> threads;

    // Keeps the first reason only. It takes the mutex, so it must be called without it.
    void fail(const QByteArray &path, int code) {
        std::lock_guard lock(mutex);
        if (error.isEmpty())
            error = QStringLiteral("%1: %2").arg(QFileInfo(QFile::decodeName(path)).fileName(),
                                                 fileio::errorText(code));
        failed = true;
    }

    // Blocks while all kBuffers are out, which holds the caller back to the speed of the disk.
    // Buffers are allocated only as needed, so a small job never reaches the limit.
    char *takeBuffer() {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return !freeBuffers.empty() || allBuffers.size() < kBuffers; });
        if (!freeBuffers.empty()) {
            char *b = freeBuffers.back();
            freeBuffers.pop_back();
            return b;
        }
        char *b = static_cast<char *>(std::aligned_alloc(kAlign, kBufferSize));
        if (!b)
            throw std::bad_alloc();
        allBuffers.push_back(b);
        return b;
    }

    void giveBack(char *buffer) {
        {
            std::lock_guard lock(mutex);
            freeBuffers.push_back(buffer);
        }
        // Workers, takeBuffer() and finish() wait on the same condition for different things;
        // waking just one could wake the wrong one.
        changed.notify_all();
    }

    void run();
};

struct DirectWriter::File {
    Shared *shared = nullptr;
    QByteArray path;
    int fd = -1;
    // Stays true after stopDirect(), because a padded piece may already have been written and must
    // still be cut off.
    bool openedDirect = false;
    std::atomic<bool> direct{false};
    qint64 finalSize = 0;
    // Rewrites of bytes already handed to the threads, made once they are written.
    std::vector<std::pair<qint64, QByteArray>> patches;

    // Goes on through the page cache: the file system took the file but not a direct write.
    void stopDirect() {
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags >= 0)
            ::fcntl(fd, F_SETFL, flags & ~O_DIRECT);
        direct = false;
    }

    // Writes one piece at its own offset, so the threads share no file position and pieces may
    // land in any order. A direct piece of 5000 bytes is written as 8192; the buffer must hold the
    // padding.
    bool writeAt(const char *data, qint64 length, qint64 offset) {
        // The last piece of a direct file is padded to a whole block and cut back on closing.
        qint64 want = direct ? roundUp(length) : length;
        qint64 done = 0;
        while (done < want) {
            const ssize_t n = ::pwrite(fd, data + done, size_t(want - done), offset + done);
            if (n < 0 && errno == EINTR)
                continue;
            // The direct write was refused: the same bytes go again through the cache, now without
            // padding.
            if (n < 0 && errno == EINVAL && direct) {
                stopDirect();
                want = length;
                continue;
            }
            // A write of nothing would loop forever, so it counts as a full disk.
            if (n <= 0) {
                shared->fail(path, n < 0 ? errno : ENOSPC);
                return false;
            }
            done += n;
            // After a short write of, say, 6000 bytes out of 8192, the rest no longer starts on a
            // block and cannot go direct.
            if (direct && done < want && done % kAlign != 0) {
                stopDirect();
                want = length;
            }
        }
        return true;
    }

    // Runs once no task holds the file, so every piece is written by then. Must not run under the
    // mutex, which it takes itself.
    ~File() {
        bool ok = !shared->failed;
        if (ok && openedDirect && finalSize % kAlign != 0 && ::ftruncate(fd, finalSize) != 0) {
            shared->fail(path, errno);
            ok = false;
        }
        // Patches have any offset and length, which direct writes do not accept.
        if (ok && !patches.empty()) {
            stopDirect();
            for (const auto &[offset, bytes] : patches)
                if (!writeAt(bytes.constData(), bytes.size(), offset))
                    break;
        }
        if (::close(fd) != 0 && !shared->failed)
            shared->fail(path, errno);
        {
            // Counted down only after close(), so that finish() also sees an error reported by
            // closing.
            std::lock_guard lock(shared->mutex);
            --shared->openFiles;
        }
        shared->changed.notify_all();
    }
};

// Each thread takes one task at a time and writes it with the mutex released. After stop the queue
// is still emptied before the thread leaves.
void DirectWriter::Shared::run() {
    std::unique_lock lock(mutex);
    for (;;) {
        changed.wait(lock, [this] { return stop || !tasks.empty(); });
        if (tasks.empty())
            return;
        Task task = std::move(tasks.front());
        tasks.pop_front();
        ++busy;
        lock.unlock();
        if (!failed)
            task.file->writeAt(task.buffer, task.length, task.offset);
        task.file.reset(); // the last piece of a file closes it
        lock.lock();
        --busy;
        // Pushed here directly: giveBack() would lock the mutex this thread already holds.
        freeBuffers.push_back(task.buffer);
        changed.notify_all();
    }
}

DirectWriter::DirectWriter() : m_shared(std::make_shared<Shared>()) {
    for (int i = 0; i < kThreads; ++i)
        m_shared->threads.emplace_back([s = m_shared.get()] { s->run(); });
}

// The threads are joined before the buffers are freed, as they write from them.
DirectWriter::~DirectWriter() {
    finish();
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->stop = true;
    }
    m_shared->changed.notify_all();
    for (std::thread &t : m_shared->threads)
        t.join();
    for (char *b : m_shared->allBuffers)
        std::free(b);
}

void DirectWriter::setDirectAllowed(bool allowed) {
    allowDirect = allowed;
}

bool DirectWriter::directAllowed() {
    return allowDirect;
}

bool DirectWriter::begin(const QByteArray &path, int flags, mode_t mode) {
    end();
    if (m_shared->failed) {
        errno = EIO;
        return false;
    }
    // Opened as asked first: a file system without direct writes refuses O_DIRECT only after
    // an O_CREAT | O_EXCL open has made the file.
    const int fd = ::open(path.constData(), (flags & ~O_DIRECT) | O_WRONLY | O_CLOEXEC, mode);
    if (fd < 0)
        return false;
    auto file = std::make_shared<File>();
    file->shared = m_shared.get();
    file->path = path;
    file->fd = fd;
    if (allowDirect) {
        const int now = ::fcntl(fd, F_GETFL);
        file->openedDirect = now >= 0 && ::fcntl(fd, F_SETFL, now | O_DIRECT) == 0;
        file->direct = file->openedDirect;
    }
    {
        // Counted before the File can be released, since its destructor counts down.
        std::lock_guard lock(m_shared->mutex);
        ++m_shared->openFiles;
    }
    m_file = std::move(file);
    m_buffer = m_shared->takeBuffer();
    m_bufferStart = 0;
    m_used = 0;
    return true;
}

// Appending 5 MiB to a new file queues two buffers and leaves 1 MiB in hand, with m_bufferStart at
// 4 MiB. A buffer is replaced as soon as it is full, so the one in hand always has room.
bool DirectWriter::append(const char *data, qint64 size) {
    while (m_file && size > 0 && !m_shared->failed) {
        const qint64 n = std::min(size, kBufferSize - m_used);
        std::memcpy(m_buffer + m_used, data, size_t(n));
        m_used += n;
        data += n;
        size -= n;
        if (m_used == kBufferSize) {
            submit(kBufferSize);
            m_bufferStart += kBufferSize;
            m_buffer = m_shared->takeBuffer();
            m_used = 0;
        }
    }
    return m_file && !m_shared->failed;
}

void DirectWriter::patch(qint64 offset, const char *data, qint64 size) {
    if (!m_file)
        return;
    // The range may straddle the buffer in hand: 10 bytes starting 4 before m_bufferStart leave 4
    // for the File's destructor and 6 to copy at the buffer's start.
    if (offset < m_bufferStart) {
        const qint64 handed = std::min(size, m_bufferStart - offset);
        m_file->patches.emplace_back(offset, QByteArray(data, handed));
        offset += handed;
        data += handed;
        size -= handed;
    }
    if (size > 0)
        std::memcpy(m_buffer + (offset - m_bufferStart), data, size_t(size));
}

qint64 DirectWriter::size() const {
    return m_bufferStart + m_used;
}

void DirectWriter::submit(qint64 length) {
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->tasks.push_back({m_file, m_buffer, m_bufferStart, length});
    }
    m_shared->changed.notify_all();
    m_buffer = nullptr;
}

void DirectWriter::end() {
    if (!m_file)
        return;
    // Set before the last references can go, because the destructor cuts the file to this size.
    m_file->finalSize = size();
    if (m_used > 0) {
        // Zeroes the padding writeAt() may send, so no bytes of an earlier piece reach the disk.
        // It fits, as the buffer is whole blocks long.
        std::memset(m_buffer + m_used, 0, size_t(roundUp(m_used) - m_used));
        submit(m_used);
    } else {
        m_shared->giveBack(m_buffer);
        m_buffer = nullptr;
    }
    // With nothing left in the queue for this file, as with an empty one, this closes it on the
    // caller's thread.
    m_file.reset();
}

bool DirectWriter::finish() {
    end();
    std::unique_lock lock(m_shared->mutex);
    // An empty queue is not enough: a task may still be in a thread's hands, or a file on its way
    // to being closed.
    m_shared->changed.wait(lock, [this] {
        return m_shared->tasks.empty() && m_shared->busy == 0 && m_shared->openFiles == 0;
    });
    return !m_shared->failed;
}

bool DirectWriter::failed() const {
    return m_shared->failed;
}

QString DirectWriter::error() const {
    std::lock_guard lock(m_shared->mutex);
    return m_shared->error;
}

} // namespace backup
