// cartuvia-bench-export FOLDER [REPEATS]
// The export window's two jobs on the archive of FOLDER: filling the grid's model from the
// archive, and writing Bollette.xls from it. The write is set against a plain buffered write
// of the same number of bytes to the same disk, and the filling against the raw sequential read
// of the archive. Prints the median of each in milliseconds and the ratios.
#include "archive/Archive.h"
#include "export/ExportGridModel.h"
#include "export/SpreadsheetWriter.h"

#include "Timing.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <unistd.h>
#include <vector>

namespace {

using bench::medianMs;

volatile quint64 g_sink;

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    QTextStream out(stdout), err(stderr);
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty()) {
        err << "usage: cartuvia-bench-export FOLDER [REPEATS]\n";
        return 2;
    }
    const QString folder = args.at(0);
    const int repeats = args.size() > 1 ? std::max(1, args.at(1).toInt()) : 5;
    const QByteArray archivePath =
        QFile::encodeName(folder + QStringLiteral("/") + QLatin1String(Archive::kFileName));
    QTemporaryDir outDir(folder + QStringLiteral("/bench-export-XXXXXX"));
    const QString xls = outDir.filePath(QStringLiteral("Bollette.xls"));
    const QString plain = outDir.filePath(QStringLiteral("plain.bin"));

    const double raw = bench::rawReadMs(archivePath, repeats);

    ExportGridModel model;
    bool ok = true;
    const double fill = medianMs(repeats, [&] { ok &= model.load(folder); });
    const qint64 rows = model.table().rowCount();

    const double write =
        medianMs(repeats, [&] { ok &= spreadsheet::writeFile(xls, model.table()); });
    const qint64 bytes = QFileInfo(xls).size();
    // Formatting alone, into memory: what the write costs beyond the disk.
    const double format = medianMs(repeats, [&] {
        QByteArray buffer;
        quint64 sum = 0;
        for (qint64 r = 0; r < rows; ++r) {
            spreadsheet::appendRow(buffer, model.table(), r);
            if (buffer.size() > (1 << 20)) {
                sum += quint64(buffer.size());
                buffer.resize(0);
            }
        }
        g_sink = sum + quint64(buffer.size());
    });

    // The same bytes through stdio's buffered write, synced and renamed into place as the
    // export's commit does, so the comparison is like for like.
    const std::vector<char> chunk(size_t(64) * 1024, 'x');
    const double buffered = medianMs(repeats, [&] {
        FILE *f = std::fopen(QFile::encodeName(plain).constData(), "wb");
        if (!f)
            return;
        for (qint64 left = bytes; left > 0; left -= qint64(chunk.size()))
            std::fwrite(chunk.data(), 1, size_t(std::min<qint64>(left, qint64(chunk.size()))), f);
        std::fflush(f);
        ::fsync(fileno(f));
        std::fclose(f);
        std::rename(QFile::encodeName(plain).constData(),
                    QFile::encodeName(plain + ".done").constData());
    });

    if (!ok) {
        err << "cartuvia-bench-export: reading or writing failed\n";
        return 1;
    }
    out << "cards " << rows << ", export file " << bytes << " bytes\n";
    out << "raw archive read       " << raw << " ms\n";
    out << "grid model fill        " << fill << " ms  (x" << fill / raw << " raw read)\n";
    out << "plain buffered write   " << buffered << " ms\n";
    out << "export rows formatted  " << format << " ms  (in memory, no disk)\n";
    out << "export file write      " << write << " ms  (x" << write / buffered << " plain write)\n";
    return 0;
}
