/*
 * Reads the archive without changing it and reports damage in the file, in single cards and across
 * cards. The trailing bytes and the journal come first, then one pass over the records checks each
 * card and feeds the duplicate finder, whose groups are printed last. The stages share the flag
 * damaged, which they set but do not clear, and it decides between status 0 and 1. A failed read
 * ends with 2 instead.
 */
#include "cli/Cli.h"

#include "base/Clock.h"
#include "archive/Archive.h"
#include "archive/CardCheck.h"
#include "archive/Duplicates.h"
#include "cli/Output.h"


namespace {

// Reports every card whose stored bytes are damaged or break a rule that the editor enforces
// when it saves, and the damage of the archive file itself, so that a card written by another
// tool or damaged on disk is found before the lists miss it.
class Check : public cli::Command {
public:
    Check() : Command("check", "controlla l'archivio e segnala le schede danneggiate") {
        description = QStringLiteral(
            "Legge tutto l'archivio e segnala ciò che è danneggiato: un frammento dopo l'ultima "
            "scheda, un giornale lasciato da un salvataggio interrotto, schede di soli zeri, "
            "campi con lunghezze oltre lo spazio o caratteri non validi, e schede che violano le "
            "regole dell'editor. Segnala anche ogni gruppo di schede con lo stesso conto "
            "corrente, importo, intestatario e data di scadenza: di solito la stessa bolletta "
            "registrata due volte. Non modifica nulla.");
        exitStyle = cli::ExitStyle::Check;
    }

protected:
    int run(const QCommandLineParser &, cli::Context &ctx) const override;
};

int Check::run(const QCommandLineParser &, cli::Context &ctx) const {
    Archive archive(ctx.folder, Archive::Mode::ReadOnly);
    if (!archive.open())
        return ctx.fail(cli::unreadableArchive(archive));
    const auto count = archive.count();
    const auto trailing = archive.trailingBytes();
    // Tests whether the two values could be read, not whether they are zero. A trailing count of 0
    // passes and leaves damaged false; a count of 12 passes too, but sets it.
    if (!count || !trailing)
        return ctx.fail(cli::unreadableArchive(archive));
    ctx.out << "schede: " << *count << "\n";
    ctx.out << "frammento finale: " << *trailing << " byte\n";
    bool damaged = *trailing != 0;

    const Archive::JournalState journal = archive.journalState();
    // Either kind of journal counts as damage. A known position means a rewrite was interrupted;
    // without one, the journal itself is incomplete.
    if (journal.present) {
        damaged = true;
        if (journal.position)
            ctx.out << "giornale: una riscrittura interrotta della scheda " << *journal.position
                    << "; il programma rimette la scheda precedente alla prossima apertura "
                       "dell'archivio\n";
        else
            ctx.out << "giornale: un giornale incompleto, interrotto prima di toccare "
                       "l'archivio; il programma lo rimuove alla prossima apertura "
                       "dell'archivio\n";
    }

    // Taken once, so all cards are judged by the same year even if it changes during the pass.
    const int currentYear = appclock::today().year();
    duplicates::GroupFinder repeated(currentYear);
    const bool read = archive.forEach([&](const char *record, qint64 position) {
        // Added before the checks, so a card with problems still takes part in the search for
        // duplicates.
        repeated.add(record, position);
        const QStringList problems = cardcheck::problems(record, currentYear);
        if (!problems.isEmpty()) {
            damaged = true;
            ctx.out << "scheda " << position << ": " << problems.join(QStringLiteral("; ")) << "\n";
        }
        return true;
    });
    // Must precede the groups: after a partial read they could lack members. Card lines already
    // printed stay in the output.
    if (!read)
        return ctx.fail(cli::unreadableArchive(archive));
    // The same bill entered twice is counted twice in the statement.
    for (const QList<qint64> &group : repeated.groups()) {
        // A repeated bill gives status 1 even when each of its cards is sound.
        damaged = true;
        ctx.out << duplicates::describeGroup(group) << "\n";
    }
    return damaged ? cli::kExitNone : cli::kExitOk;
}

const cli::Registration<Check> registration;

} // namespace
