#include "cli/Cli.h"

#include "archive/Archive.h"
#include "export/SpreadsheetWriter.h"

#include <QFileInfo>

namespace {

// Writes the spreadsheet file of the whole archive, as the export window does with an
// unedited grid. Only reads the archive: a folder without one is an error, not a new file.
class Export : public cli::Command {
public:
    Export() : Command("export", "esporta tutto l'archivio nel foglio di calcolo Bollette.xls") {
        description = QStringLiteral(
            "Scrive tutte le schede dell'archivio nel foglio di calcolo, come la finestra di "
            "esportazione: Bollette.xls nella cartella dell'archivio, o FILE con --out. Un file "
            "precedente resta intero se la scrittura non riesce.");
        options = {QCommandLineOption(QStringLiteral("out"),
                                      QStringLiteral("Scrive il foglio in FILE invece che in "
                                                     "Bollette.xls nella cartella dell'archivio."),
                                      QStringLiteral("FILE"))};
    }

protected:
    int run(const QCommandLineParser &parser, cli::Context &ctx) const override {
        const QString out = parser.isSet(QStringLiteral("out"))
                                ? parser.value(QStringLiteral("out"))
                                : ctx.folder + QString::fromLatin1(spreadsheet::kFileName);
        Archive archive(ctx.folder, Archive::Mode::ReadOnly);
        if (!archive.open())
            return ctx.fail(cli::unreadableArchive(archive));
        // Streamed: each card goes from its record to the file's buffer, so a large archive is
        // never held in memory whole.
        spreadsheet::FileWriter writer(out);
        const auto unwritable = [&] {
            return ctx.fail(
                QStringLiteral("impossibile scrivere %1: %2").arg(out, writer.errorString()));
        };
        if (!writer.open())
            return unwritable();
        qint64 rows = 0;
        bool written = true;
        const bool read = archive.forEach([&](const char *record, qint64) {
            spreadsheet::appendRecordRow(writer.buffer(), record);
            ++rows;
            written = writer.flushIfFull();
            return written;
        });
        if (!written)
            return unwritable();
        if (!read)
            return ctx.fail(cli::unreadableArchive(archive));
        archive.close();
        if (!writer.finish())
            return unwritable();
        ctx.out << "Esportate " << rows << " schede in " << QFileInfo(out).absoluteFilePath()
                << "\n";
        return cli::kExitOk;
    }
};

const cli::Registration<Export> registration;

} // namespace
