// cartuvia-bench-read FOLDER [REPEATS]
// Reading every card of an archive through the archive layer (large-block forEach, then a full
// decode of all 25 fields into a fresh card, into one reused card, or one field only) against
// the raw sequential read of the same file. Prints the median of each in milliseconds and the
// ratios to the raw read.
#include "archive/Archive.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTextStream>

#include <algorithm>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <unistd.h>
#include <vector>

namespace {

// Runs the job repeats times, timing each run by itself, and returns the median in milliseconds.
// repeats must be at least 1, since an empty vector has no element to return; main clamps it.
double medianMs(int repeats, const std::function<void()> &job)
{
    std::vector<double> t;
    for (int i = 0; i < repeats; ++i) {
        // Only the presence of the variable counts, so setting it to 0 also selects process CPU
        // time over elapsed time.
        const bool cpu = qEnvironmentVariableIsSet("CARTUVIA_BENCH_CPU");
        timespec a, b;
        QElapsedTimer timer;
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &a);
        timer.start();
        job();
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &b);
        // The nanosecond difference may be negative and still add up: from 1.9 s to 2.1 s gives
        // 1000 - 800 = 200 ms.
        t.push_back(cpu ? (double(b.tv_sec - a.tv_sec) * 1e3 + double(b.tv_nsec - a.tv_nsec) / 1e6)
                        : double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(t.begin(), t.end());
    // Seven runs give t[3], the true middle; an even count such as four gives t[2], the larger of
    // the two middle values, not their average.
    return t[t.size() / 2];
}

volatile quint64 g_sink; // keeps the work from being optimised away

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout), err(stderr);
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty()) {
        err << "usage: cartuvia-bench-read FOLDER [REPEATS]\n";
        return 2;
    }
    const QString folder = args.at(0);
    // toInt() yields 0 for text that is not a number, which the clamp turns into a single run.
    const int repeats = args.size() > 1 ? std::max(1, args.at(1).toInt()) : 7;
    const QByteArray path = QFile::encodeName(folder + QStringLiteral("/") + QLatin1String(Archive::kFileName));

    // Shared by the four jobs and never reset, so one failed run in any of them suppresses all the
    // figures.
    bool failed = false;
    qint64 cards = 0;
    const double raw = medianMs(repeats, [&] {
        const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            failed = true;
            return;
        }
        std::vector<char> block(size_t(128) * 1024); // cat's block size
        quint64 sum = 0;
        ssize_t n;
        while ((n = ::read(fd, block.data(), block.size())) > 0)
            sum += quint64(n) + static_cast<unsigned char>(block[size_t(n) - 1]);
        ::close(fd);
        g_sink = sum;
    });
    const double decoded = medianMs(repeats, [&] {
        Archive a(folder, Archive::Mode::ReadOnly);
        quint64 sum = 0;
        // Reset on each run, so the printed count is that of the last run and not a sum over the
        // repeats.
        cards = 0;
        // forEach is reached only if open() succeeded, and |= keeps a failure from an earlier run.
        failed |= !a.open() || !a.forEach([&](const char *record, qint64) {
            const TScheda c = TScheda::decode(record);
            sum += quint64(c[Field::Importo].size() + c[Field::Note].size());
            ++cards;
            return true;
        });
        g_sink = sum;
    });
    const double reused = medianMs(repeats, [&] {
        Archive a(folder, Archive::Mode::ReadOnly);
        quint64 sum = 0;
        // Declared outside the callback so that one card serves the whole pass, where the job
        // above makes a new one for each record.
        TScheda c;
        failed |= !a.open() || !a.forEach([&](const char *record, qint64) {
            c.decodeFrom(record);
            sum += quint64(c[Field::Importo].size() + c[Field::Note].size());
            return true;
        });
        g_sink = sum;
    });
    const double oneField = medianMs(repeats, [&] {
        Archive a(folder, Archive::Mode::ReadOnly);
        quint64 sum = 0;
        failed |= !a.open() || !a.forEach([&](const char *record, qint64) {
            // Works straight from the record, with no TScheda built.
            sum += quint64(decodeField(record, Field::Intestatario).size());
            return true;
        });
        g_sink = sum;
    });
    if (failed) {
        err << "cartuvia-bench-read: cannot read " << path << "\n";
        return 1;
    }
    out << "cards " << cards << "\n";
    out << "raw_read_ms " << raw << "\n";
    out << "foreach_decode_all_ms " << decoded << "\n";
    out << "foreach_decode_all_reused_ms " << reused << "\n";
    out << "foreach_decode_one_field_ms " << oneField << "\n";
    // A ratio of 3 means the pass took three times as long as the raw read.
    out << "ratio_decode_all " << decoded / raw << "\n";
    out << "ratio_decode_all_reused " << reused / raw << "\n";
    out << "ratio_decode_one_field " << oneField / raw << "\n";
    return 0;
}
