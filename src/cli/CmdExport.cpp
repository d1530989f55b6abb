/*
 * Writes the whole archive to one file, either as the default spreadsheet or, on request, as an
 * Excel workbook or CSV. The default path runs here: records are read from a read-only archive,
 * appended as rows to the writer's buffer and flushed as it fills, with finish() as the last step
 * that can fail. The other two formats are handed to the workbook functions, which open the folder
 * themselves and return an outcome. Both paths share the rule for the default file name and the
 * closing report, which comes only after success.
 */
#include "cli/Cli.h"

#include "base/Clock.h"
#include "archive/Archive.h"
#include "export/SpreadsheetWriter.h"
#include "export/WorkbookExport.h"

#include <QDate>
#include <QFileInfo>

namespace {

// Writes the spreadsheet file of the whole archive, as the export window does with an
// unedited grid. Only reads the archive: a folder without one is an error, not a new file.
class Export : public cli::Command {
public:
    Export() : Command("export", "esporta tutto l'archivio nel foglio di calcolo Bollette.xls") {
        description = QStringLiteral(
            "Scrive tutte le schede dell'archivio nel foglio di calcolo, come la finestra di "
            "esportazione: Bollette.xls nella cartella dell'archivio, o FILE con --out. Con "
            "--xlsx scrive invece una cartella di lavoro di Excel (Bollette.xlsx) con gli importi "
            "come numeri, le date come date e i codici come testo; con --csv un file CSV "
            "(Bollette.csv, UTF-8, RFC 4180) con le stesse colonne, per altri programmi. Un file "
            "precedente resta intero se la scrittura non riesce; una FIFO, un dispositivo o "
            "/dev/stdout sono scritti direttamente, senza sostituirli.");
        options = {
            QCommandLineOption(QStringLiteral("out"),
                               QStringLiteral("Scrive il foglio in FILE invece che nel "
                                              "file predefinito nella cartella "
                                              "dell'archivio; - per lo standard output."),
                               QStringLiteral("FILE")),
            QCommandLineOption(QStringLiteral("xlsx"),
                               QStringLiteral("Scrive una cartella di lavoro di Excel "
                                              "(Bollette.xlsx).")),
            QCommandLineOption(QStringLiteral("csv"), QStringLiteral("Scrive un file CSV in UTF-8 "
                                                                     "(Bollette.csv)."))};
    }

protected:
    // Settles the format first, since each one has its own default name and writer, and touches no
    // file until the options are known to agree.
    int run(const QCommandLineParser &parser, cli::Context &ctx) const override {
        const bool xlsx = parser.isSet(QStringLiteral("xlsx"));
        const bool csv = parser.isSet(QStringLiteral("csv"));
        if (xlsx && csv)
            return ctx.fail(QStringLiteral("--xlsx e --csv non vanno insieme"));
        if (xlsx || csv)
            return workbookExport(parser, ctx, xlsx);
        // The file name is joined to ctx.folder with no separator between them, so the folder must
        // already end with one.
        const QString out = parser.isSet(QStringLiteral("out"))
                                ? parser.value(QStringLiteral("out"))
                                : ctx.folder + QString::fromLatin1(spreadsheet::kFileName);
        // The archive is opened before the writer, so an unreadable archive ends the command
        // before the destination is opened.
        Archive archive(ctx.folder, Archive::Mode::ReadOnly);
        if (!archive.open())
            return ctx.fail(cli::unreadableArchive(archive));
        // Streamed: each card goes from its record to the file's buffer, so a large archive is
        // never held in memory whole.
        spreadsheet::FileWriter writer(out);
        // Captures by reference, so the message holds the writer's error as it stands when the
        // lambda is called; open, flush and finish failures share it.
        const auto unwritable = [&] {
            return ctx.fail(
                QStringLiteral("impossibile scrivere %1: %2").arg(out, writer.errorString()));
        };
        if (!writer.open())
            return unwritable();
        qint64 rows = 0;
        // Remembers why the loop ended early. A failed flush makes the callback return false,
        // which must not be taken for a fault in reading the archive.
        bool written = true;
        // The record pointer is used only within the callback, where the row is built from it at
        // once.
        const bool read = archive.forEach([&](const char *record, qint64) {
            spreadsheet::appendRecordRow(writer.buffer(), record);
            ++rows;
            // Checked after each card, so the buffer grows by at most one row past the point where
            // it counts as full. Returning false stops the reading, as further rows could not be
            // written.
            written = writer.flushIfFull();
            return written;
        });
        // Tested before the read result: with a full disk, for example, the user is told about the
        // output file and not about an unreadable archive.
        if (!written)
            return unwritable();
        if (!read)
            return ctx.fail(cli::unreadableArchive(archive));
        archive.close();
        // The last buffered rows may reach the file only here, so success is not reported until
        // this returns true.
        if (!writer.finish())
            return unwritable();
        reportWritten(ctx, rows, out);
        return cli::kExitOk;
    }

private:
    // Standard output carries the file itself when it is the destination: no report there.
    static void reportWritten(cli::Context &ctx, qint64 rows, const QString &out) {
        // A report on standard output would end up inside the exported data when the destination
        // is "-". The path is made absolute so that a relative FILE shows where it really went.
        if (out != QStringLiteral("-"))
            ctx.out << "Esportate " << rows << " schede in " << QFileInfo(out).absoluteFilePath()
                    << "\n";
    }

    // The archive as an Excel workbook or a CSV file, for other programs.
    static int workbookExport(const QCommandLineParser &parser, cli::Context &ctx, bool xlsx) {
        // Follows the same rule as the spreadsheet: --out as given, else the format's own name
        // appended directly to the folder.
        const QString out =
            parser.isSet(QStringLiteral("out"))
                ? parser.value(QStringLiteral("out"))
                : ctx.folder + QString::fromLatin1(xlsx ? workbook::kXlsxName : workbook::kCsvName);
        // Only the workbook writer is given today's date; the CSV writer needs just the folder and
        // the destination.
        const workbook::Outcome done =
            xlsx ? workbook::writeXlsx(ctx.folder, out, appclock::today())
                 : workbook::writeCsv(ctx.folder, out);
        // The outcome already carries a finished message, so it is passed on unchanged.
        if (!done.ok)
            return ctx.fail(done.error);
        reportWritten(ctx, done.rows, out);
        return cli::kExitOk;
    }
};

const cli::Registration<Export> registration;

} // namespace
