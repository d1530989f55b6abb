/*
 * Implements the backup command, which either writes a copy of the program folder or checks an
 * existing one. The registration object at the end makes the command known to the tool. run()
 * chooses the mode: with --verify it passes the file to verify(), otherwise it has backup::create
 * do the work and reports the result. Both paths turn a result structure into lines of text and an
 * exit status.
 */
#include "cli/Cli.h"

#include "backup/Backup.h"

#include <QDir>

namespace {

// A backup of the whole folder in one ZIP file, or the check of one.
class BackupCommand : public cli::Command {
public:
    BackupCommand()
        : Command("backup", "scrive una copia di sicurezza della cartella, o ne verifica una") {
        description = QStringLiteral(
            "Scrive in un file ZIP l'archivio Bollette.pro (come lo vedrà il programma alla "
            "prossima apertura), tutte le foto, la cartella Documenti_Allegati, il file delle "
            "password e un MANIFEST con dimensione e SHA-256 di ogni file, il numero di schede, "
            "la versione e la data. Il salvataggio di una scheda attende un momento mentre "
            "l'archivio viene copiato. Senza --out la copia va nella cartella Backup accanto "
            "all'archivio, con il nome Cartuvia-AAAA-MM-GG-hhmmss.zip. Con --out - la copia va "
            "sullo standard output; una FIFO o un dispositivo vengono scritti, mai sostituiti. "
            "Sono copiati solo file e cartelle veri: un collegamento simbolico non viene "
            "seguito ed è elencato come tralasciato.\n"
            "Con --verify FILE non scrive nulla: controlla ogni file della copia con il "
            "MANIFEST e ogni scheda come fa check; la copia è integra quando ogni file "
            "corrisponde al MANIFEST, e quel che check dice delle schede (per esempio una "
            "bolletta inserita due volte) è elencato a parte. La verifica scopre i danni, non "
            "le manomissioni: una copia di cui siano stati cambiati insieme le schede e le "
            "somme del MANIFEST risulta integra.");
        // Selects the status table shown in the help, so it must agree with what run() and
        // verify() return: 0 for a copy written or found whole, 1 for a damaged one, 2 for an
        // error.
        exitStyle = cli::ExitStyle::Backup;
        options = {QCommandLineOption(QStringLiteral("out"),
                                      QStringLiteral("Scrive la copia nel file FILE."),
                                      QStringLiteral("FILE")),
                   QCommandLineOption(QStringLiteral("verify"),
                                      QStringLiteral("Verifica la copia FILE invece di scriverne "
                                                     "una."),
                                      QStringLiteral("FILE"))};
    }

protected:
    int run(const QCommandLineParser &parser, cli::Context &ctx) const override {
        // Tested first, so a check never reaches backup::create. Giving --out as well is refused
        // rather than ignored, since the user would expect a file that is not written.
        if (parser.isSet(QStringLiteral("verify"))) {
            if (parser.isSet(QStringLiteral("out")))
                return ctx.fail(QStringLiteral("--out e --verify non vanno insieme"));
            return verify(parser.value(QStringLiteral("verify")), ctx);
        }
        // When --out is absent its missing value is passed on as it is, and made.file tells the
        // report where the copy went.
        const backup::Created made =
            backup::create(ctx.folder, parser.value(QStringLiteral("out")));
        if (!made.ok)
            return ctx.fail(QStringLiteral("copia non riuscita: %1").arg(made.error));
        // Standard output carries the copy itself; the report goes to standard error then.
        QTextStream &report = made.file == u"-" ? ctx.err : ctx.out;
        // Links left out are only reported: the command still ends with 0.
        for (const QString &name : made.skipped)
            report << "collegamento simbolico tralasciato: " << name << "\n";
        report << "copia: "
               << (made.file == u"-" ? QStringLiteral("standard output")
                                     : QDir::toNativeSeparators(made.file))
               << "\n";
        report << "schede: " << made.cards << "\n";
        report << "file: " << made.members << "\n";
        report << "byte: " << made.bytes << "\n";
        return cli::kExitOk;
    }

private:
    // Sorts the result into three outcomes: an unreadable copy ends with 2 through fail(), a whole
    // one with 0, and any other status with 1. The report can use standard output, because no copy
    // is being written there.
    static int verify(const QString &file, cli::Context &ctx) {
        const backup::Verification v = backup::verify(file);
        // Here the damage lines hold the reason the copy could not be read, so they are joined
        // into the single error message.
        if (v.status == backup::Verification::Status::Unreadable)
            return ctx.fail(v.damage.join(QStringLiteral("; ")));
        // The manifest may be absent. The four lines taken from it are then left out, while the
        // damage lines and the verdict are still printed.
        if (v.manifest) {
            ctx.out << "data: " << v.manifest->date.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"))
                    << "\n";
            ctx.out << "versione: " << v.manifest->version << "\n";
            ctx.out << "schede: " << v.manifest->cards << "\n";
            ctx.out << "file: " << v.manifest->members.size() << "\n";
        }
        for (const QString &line : v.damage)
            ctx.out << "danno: " << line << "\n";
        // Card problems are listed without touching the verdict, which depends on v.status alone.
        // A copy with status Whole and two card problems prints both lines, then "copia integra",
        // and returns 0.
        for (const QString &line : v.cardProblems)
            ctx.out << line << "\n";
        const bool whole = v.status == backup::Verification::Status::Whole;
        ctx.out << (whole ? "copia integra" : "copia danneggiata") << "\n";
        return whole ? cli::kExitOk : cli::kExitNone;
    }
};

// Constructing this object calls registerCommand during static initialisation. Nothing refers to
// it by name, yet without it the command could not be found.
const cli::Registration<BackupCommand> registration;

} // namespace
