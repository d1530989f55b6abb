// cartuvia-cli index: brings the full-text index of the folder's cards, photos and documents up
// to date (or builds it again), telling its progress on standard error.
#include "cli/Cli.h"
#include "cli/Output.h"
#include "search/TextIndex.h"

namespace {

// Runs the index update on its own, the same work search --testo does before looking anything up.
// It prints no cards, and its messages go to ctx.err.
class Index : public cli::Command {
public:
    Index() : Command("index", "aggiorna l'indice dei testi di schede, foto e documenti") {
        description = QStringLiteral(
            "Aggiorna l'indice con cui search --testo trova le parole nei campi delle schede, "
            "nei documenti allegati e nel testo letto dalle foto delle ricevute: rilegge solo "
            "ciò che è cambiato. L'indice sta nella cartella della cache dell'utente, mai nella "
            "cartella del programma, e si può cancellare in ogni momento.");
        options = {QCommandLineOption(QStringLiteral("rebuild"),
                                      QStringLiteral("Cancella l'indice e lo ricostruisce da "
                                                     "capo.")),
                   QCommandLineOption(QStringLiteral("text-only"),
                                      QStringLiteral("Legge solo i testi, lasciando per dopo "
                                                     "le immagini da riconoscere (OCR)."))};
    }

protected:
    // Picks the scope and the kind of run separately, so --rebuild and --text-only can be
    // combined: the index is then built anew from the texts, with the images left for a later run.
    int run(const QCommandLineParser &parser, cli::Context &ctx) const override {
        search::TextIndex index(ctx.folder);
        // A later run without --text-only uses the Everything scope, which takes in the images
        // too.
        const auto scope = parser.isSet(QStringLiteral("text-only"))
                               ? search::TextIndex::Scope::TextOnly
                               : search::TextIndex::Scope::Everything;
        // The same progress callback serves both kinds of run.
        const search::Progress progress = cli::indexProgress(ctx);
        const search::UpdateResult r = parser.isSet(QStringLiteral("rebuild"))
                                           ? index.rebuild(scope, progress)
                                           : index.update(scope, progress);
        // Failure ends the command before the closing count, so "Indice aggiornato" is printed
        // only for a run that succeeded.
        if (!r.ok)
            return ctx.fail(QStringLiteral("indice non aggiornato: %1").arg(r.error));
        // A damaged index that was replaced is worth telling but is no failure: the exit status
        // stays kExitOk.
        if (r.rebuilt)
            ctx.err << cli::programName() << ' ' << ctx.command
                    << ": l'indice trovato era danneggiato ed è stato ricostruito\n";
        // Here r.read counts the sources read again, so a run that had nothing to reread shows 0.
        ctx.err << QStringLiteral("Indice aggiornato: %1 fonti rilette.").arg(r.read) << "\n";
        return cli::kExitOk;
    }
};

const cli::Registration<Index> registration;

} // namespace
