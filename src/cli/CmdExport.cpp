#include "cli/Cli.h"

#include "archive/Archive.h"
#include "export/SpreadsheetWriter.h"

#include <QFileInfo>

namespace {

// Writes the spreadsheet file of the whole archive, as the export window does with an
// unedited grid. Only reads the archive: a folder without one is an error, not a new file.
int runExport(cli::Context &ctx) {
    QString out;
    bool ok = true;
    const bool haveOut = cli::takeOption(ctx.args, QStringLiteral("--out"), out, ok);
    if (!ok || !ctx.args.isEmpty()) {
        ctx.err << "usage: cartuvia-cli [--folder DIR] export [--out FILE]\n";
        return 2;
    }
    if (!haveOut)
        out = ctx.folder + QString::fromLatin1(spreadsheet::kFileName);

    Archive archive(ctx.folder, Archive::Mode::ReadOnly);
    if (!archive.open()) {
        ctx.err << "cartuvia-cli: cannot read the archive " << archive.path() << ": "
                << archive.errorString() << "\n";
        return 2;
    }
    // Streamed: each card goes from its record to the file's buffer, so a large archive is
    // never held in memory whole.
    spreadsheet::FileWriter writer(out);
    if (!writer.open()) {
        ctx.err << "cartuvia-cli: cannot write " << out << ": " << writer.errorString() << "\n";
        return 2;
    }
    qint64 rows = 0;
    bool written = true;
    const bool read = archive.forEach([&](const char *record, qint64) {
        spreadsheet::appendRecordRow(writer.buffer(), record);
        ++rows;
        written = writer.flushIfFull();
        return written;
    });
    if (!written) {
        ctx.err << "cartuvia-cli: cannot write " << out << ": " << writer.errorString() << "\n";
        return 2;
    }
    if (!read) {
        ctx.err << "cartuvia-cli: reading the archive failed: " << archive.errorString() << "\n";
        return 2;
    }
    archive.close();
    if (!writer.finish()) {
        ctx.err << "cartuvia-cli: cannot write " << out << ": " << writer.errorString() << "\n";
        return 2;
    }
    ctx.out << "Esportate " << rows << " schede in "
            << QFileInfo(out).absoluteFilePath() << "\n";
    return 0;
}

const cli::Registration registration("export", "export [--out FILE]", runExport);

} // namespace
