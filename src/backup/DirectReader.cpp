#include "backup/DirectReader.h"

#include "backup/DirectWriter.h"

#include <QFile>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace backup {

namespace {

constexpr qint64 kWindow = 4 << 20; // a multiple of any device's block
constexpr qint64 kAlign = 4096;

// Two windows of the file: the one libzip reads from, and the next, read ahead meanwhile.
struct Reader {
    struct Pane {
        char *data = nullptr;
        qint64 window = -1; // index of the window held (or being read)
        qint64 length = 0;  // bytes of it read
        bool busy = false;  // being read by the thread
        int error = 0;
    };

    int fd = -1;
    std::atomic<bool> direct{false};
    qint64 size = 0;
    time_t mtime = 0;
    qint64 position = 0;
    zip_error_t error{};
    Pane panes[2];
    std::mutex mutex;
    std::condition_variable changed;
    bool stop = false;
    std::thread thread;

    Reader() {
        for (Pane &s : panes)
            s.data = static_cast<char *>(std::aligned_alloc(kAlign, kWindow));
        thread = std::thread([this] { run(); });
    }
    ~Reader() {
        {
            std::lock_guard lock(mutex);
            stop = true;
        }
        changed.notify_all();
        thread.join();
        for (Pane &s : panes)
            std::free(s.data);
        if (fd >= 0)
            ::close(fd);
        zip_error_fini(&error);
    }

    // Goes on through the page cache: the file system took the file but not a direct read.
    void stopDirect() {
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags >= 0)
            ::fcntl(fd, F_SETFL, flags & ~O_DIRECT);
        direct = false;
    }

    // Reads one window into the pane; called without the lock, on a pane no one else reads.
    void fill(Pane &s) {
        const qint64 start = s.window * kWindow;
        const qint64 want = std::min(kWindow, size - start);
        qint64 got = 0;
        s.error = 0;
        while (got < want) {
            // A direct read asks for whole blocks; the file's end may come before.
            const qint64 ask = direct ? (want - got + kAlign - 1) / kAlign * kAlign : want - got;
            const ssize_t n = ::pread(fd, s.data + got, size_t(ask), start + got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && errno == EINVAL && direct) {
                stopDirect();
                continue;
            }
            if (n <= 0) {
                s.error = n < 0 ? errno : EIO; // shorter than when it was opened
                break;
            }
            got += n;
            if (direct && got % kAlign != 0 && got < want)
                stopDirect();
        }
        s.length = std::min(got, want);
    }

    void run() {
        std::unique_lock lock(mutex);
        for (;;) {
            changed.wait(lock, [this] { return stop || panes[0].busy || panes[1].busy; });
            if (stop)
                return;
            Pane &s = panes[0].busy ? panes[0] : panes[1];
            lock.unlock();
            fill(s);
            lock.lock();
            s.busy = false;
            changed.notify_all();
        }
    }

    // The pane holding the window, read now if no pane holds it; the next window is read
    // ahead. Null (error set) when the file cannot be read.
    Pane *windowAt(qint64 window) {
        std::unique_lock lock(mutex);
        Pane *held = nullptr;
        for (Pane &s : panes)
            if (s.window == window)
                held = &s;
        if (held) {
            changed.wait(lock, [held] { return !held->busy; });
        } else {
            // Neither: the one not being read ahead (if one is, it waits until done).
            changed.wait(lock, [this] { return !panes[0].busy || !panes[1].busy; });
            held = panes[0].busy ? &panes[1] : &panes[0];
            held->window = window;
            lock.unlock();
            fill(*held);
            lock.lock();
        }
        if (held->error != 0) {
            zip_error_set(&error, ZIP_ER_READ, held->error);
            held->window = -1;
            return nullptr;
        }
        Pane &other = held == &panes[0] ? panes[1] : panes[0];
        if ((window + 1) * kWindow < size && other.window != window + 1 && !other.busy) {
            other.window = window + 1;
            other.busy = true;
            changed.notify_all();
        }
        return held;
    }

    zip_int64_t read(char *data, qint64 length) {
        qint64 done = 0;
        while (done < length && position < size) {
            Pane *s = windowAt(position / kWindow);
            if (!s)
                return -1;
            const qint64 at = position - s->window * kWindow;
            if (at >= s->length) {
                zip_error_set(&error, ZIP_ER_READ, EIO);
                return -1;
            }
            const qint64 n = std::min(length - done, s->length - at);
            std::memcpy(data + done, s->data + at, size_t(n));
            done += n;
            position += n;
        }
        return done;
    }
};

zip_int64_t readerCallback(void *userdata, void *data, zip_uint64_t len, zip_source_cmd_t cmd) {
    auto *r = static_cast<Reader *>(userdata);
    switch (cmd) {
    case ZIP_SOURCE_OPEN:
        r->position = 0;
        return 0;
    case ZIP_SOURCE_READ:
        return r->read(static_cast<char *>(data), qint64(std::min<zip_uint64_t>(len, 1ull << 62)));
    case ZIP_SOURCE_CLOSE:
        return 0;
    case ZIP_SOURCE_SEEK: {
        const zip_int64_t to = zip_source_seek_compute_offset(
            zip_uint64_t(r->position), zip_uint64_t(r->size), data, len, &r->error);
        if (to < 0)
            return -1;
        r->position = to;
        return 0;
    }
    case ZIP_SOURCE_TELL:
        return r->position;
    case ZIP_SOURCE_STAT: {
        auto *st = static_cast<zip_stat_t *>(data);
        zip_stat_init(st);
        st->size = zip_uint64_t(r->size);
        st->mtime = r->mtime;
        st->valid |= ZIP_STAT_SIZE | ZIP_STAT_MTIME;
        return sizeof(*st);
    }
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&r->error, data, len);
    case ZIP_SOURCE_FREE:
        delete r;
        return 0;
    case ZIP_SOURCE_SUPPORTS:
        return ZIP_SOURCE_SUPPORTS_SEEKABLE;
    default:
        zip_error_set(&r->error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

} // namespace

zip_source_t *directFileSource(const QString &path, zip_error_t *error) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        zip_error_set(error, ZIP_ER_OPEN, errno);
        if (fd >= 0)
            ::close(fd);
        return nullptr;
    }
    auto *r = new Reader;
    r->fd = fd;
    r->size = st.st_size;
    r->mtime = st.st_mtime;
    zip_error_init(&r->error);
    if (DirectWriter::directAllowed()) {
        const int flags = ::fcntl(fd, F_GETFL);
        r->direct = flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_DIRECT) == 0;
    }
    zip_source_t *source = zip_source_function_create(readerCallback, r, error);
    if (!source)
        delete r;
    return source;
}

} // namespace backup
