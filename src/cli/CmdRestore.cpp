/*
 * Restores a backup copy into the command's folder and reports what came back. The constructor
 * declares the command line; run() hands the file, the folder and the --replace flag to
 * backup::restore() and turns its result into lines and an exit status. Damage lines are printed
 * before the success test, so they show on failure too, while card problems, moved files and
 * counts follow only a restore that went through.
 */
#include "cli/Cli.h"

#include "backup/Backup.h"

#include <QDir>

namespace {

// Puts a backup back: the folder the tool works on is the one restored into.
class Restore : public cli::Command {
public:
    Restore() : Command("restore", "ripristina una copia di sicurezza nella cartella") {
        description = QStringLiteral(
            "Verifica la copia FILE e la ripristina nella cartella dell'archivio (--folder), "
            "che viene creata se manca. Una copia danneggiata non viene ripristinata. Una "
            "cartella che contiene già un archivio viene rifiutata, salvo con --replace: i suoi "
            "file (archivio, foto, documenti allegati, password) vengono prima spostati in "
            "Backup/prima-del-ripristino-AAAA-MM-GG-hhmmss. Nessun file resta mai a metà sotto "
            "il suo nome.");
        exitStyle = cli::ExitStyle::Backup;
        options = {QCommandLineOption(
            QStringLiteral("replace"),
            QStringLiteral("Sostituisce l'archivio della cartella, spostandone prima i file."))};
        arguments = {{QStringLiteral("FILE"), QStringLiteral("la copia (.zip) da ripristinare")}};
    }
    bool createsMissingFolder() const override { return true; }

protected:
    int run(const QCommandLineParser &parser, cli::Context &ctx) const override {
        // constFirst() needs a non-empty list, so run() relies on FILE having been demanded before
        // it is called.
        const QString file = parser.positionalArguments().constFirst();
        const backup::Restored r =
            backup::restore(file, ctx.folder, parser.isSet(QStringLiteral("replace")));
        const backup::Verification &v = r.verification;
        for (const QString &line : v.damage)
            ctx.out << "danno: " << line << "\n";
        if (!r.ok) {
            ctx.fail(QStringLiteral("ripristino non eseguito: %1").arg(r.error));
            // Damage that was listed above gives kExitNone; another failure, or damage with no
            // line to show for it, gives kExitError.
            return v.status == backup::Verification::Status::Damaged && !v.damage.isEmpty()
                       ? cli::kExitNone
                       : cli::kExitError;
        }
        // Cards that already had problems when the copy was made come back as they were.
        for (const QString &line : v.cardProblems)
            ctx.out << line << "\n";
        if (!r.movedTo.isEmpty())
            ctx.out << "file precedenti spostati in: " << QDir::toNativeSeparators(r.movedTo)
                    << "\n";
        ctx.out << "schede: " << r.cards << "\n";
        ctx.out << "file: " << r.files << "\n";
        ctx.out << "ripristinata in: " << QDir::toNativeSeparators(ctx.folder) << "\n";
        return cli::kExitOk;
    }
};

// The class is in an unnamed namespace, which no other source file can name, so this object, built
// at static initialization, ties it to the tool.
const cli::Registration<Restore> registration;

} // namespace
