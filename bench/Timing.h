#pragma once
#include <QByteArray>
#include <QElapsedTimer>
#include <QtGlobal>

#include <algorithm>
#include <fcntl.h>
#include <functional>
#include <unistd.h>
#include <vector>

namespace bench {

// The median wall time of running job repeats times, in milliseconds.
inline double medianMs(int repeats, const std::function<void()> &job) {
    std::vector<double> t;
    for (int i = 0; i < repeats; ++i) {
        QElapsedTimer timer;
        timer.start();
        job();
        t.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

// The median time of reading the file at path from start to end in 128 KiB blocks (cat's block
// size): the floor that every job over the archive is set against. -1 when it cannot be read.
inline volatile quint64 g_rawReadSink; // keeps the read from being optimised away

inline double rawReadMs(const QByteArray &path, int repeats) {
    bool failed = false;
    const double ms = medianMs(repeats, [&] {
        const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            failed = true;
            return;
        }
        std::vector<char> block(size_t(128) * 1024);
        quint64 sum = 0;
        ssize_t n;
        while ((n = ::read(fd, block.data(), block.size())) > 0)
            sum += quint64(n);
        ::close(fd);
        g_rawReadSink = sum;
    });
    return failed ? -1 : ms;
}

} // namespace bench
