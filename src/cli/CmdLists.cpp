// cartuvia-cli due / overdue / search: the card lines of the due list, the overdue list and the
// search, in list order, with the same selection and matching as the windows.
#include "archive/Archive.h"
#include "archive/ProgramFolder.h"
#include "cli/Cli.h"
#include "cli/Output.h"
#include "lists/Listing.h"
#include "search/TextIndex.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

// Prints the listing: exit 0 when at least one card is listed, 1 when none, 2 on error.
int print(cli::Context &ctx, const lists::LineListing &listing, bool json) {
    // The listing was made by the caller, so its failure is reported here, before anything is
    // printed.
    if (!listing.ok)
        return ctx.fail(cli::unreadableArchive(listing.error));
    // The listing holds only a text line and a position for each card. JSON needs the fields as
    // well, so the archive is opened a second time and each card is read by its position; the text
    // form avoids that cost.
    if (json) {
        Archive archive(ctx.folder, Archive::Mode::ReadOnly);
        if (!archive.open())
            return ctx.fail(cli::unreadableArchive(archive));
        for (size_t i = 0; i < listing.lines.size(); ++i) {
            const lists::ListEntry e{listing.lines.line(i), listing.lines.position(i)};
            // A card that cannot be read ends the command with an error even if earlier objects
            // were already written, so readers must check the exit status and not just the lines.
            const auto card = archive.readCard(e.position);
            if (!card)
                return ctx.fail(cli::unreadableArchive(archive));
            ctx.out << cli::cardJson(e, &*card) << "\n";
        }
        ctx.out.flush();
    } else {
        // Many lines: straight from their bytes to the output.
        ctx.out.flush();
        // This writes to stdout itself, bypassing ctx.out. Anything still held in that stream has
        // to be flushed first, or it would come out after the lines.
        listing.lines.writeUtf8(stdout);
    }
    // Cards whose dates could not be understood are named on the error stream, so a deadline is
    // not dropped in silence and the listing itself stays easy to parse. They do not change the
    // exit status.
    if (!listing.unreadable.isEmpty())
        ctx.err << cli::programName() << ' ' << ctx.command
                << ": schede non elencate, la data di scadenza o i giorni di preavviso sono "
                   "illeggibili: "
                << cli::positionList(listing.unreadable) << "\n";
    // Only listed cards count: two unreadable cards and no lines still give the status of an empty
    // list.
    return cli::listingStatus(qsizetype(listing.lines.size()));
}

// Shared body of the due and overdue commands, which differ only in their texts and in the
// deadline kind they pass to the constructor.
class DeadlineList : public cli::Command {
public:
    DeadlineList(const char *name, const char *summary, lists::Deadline list)
        : Command(name, summary), m_list(list) {
        options = {cli::todayOption(), cli::jsonOption()};
        exitStyle = cli::ExitStyle::Listing;
    }

protected:
    // The selection is made against ctx.today, then print() takes care of output and status for
    // both commands.
    int run(const QCommandLineParser &parser, cli::Context &ctx) const override {
        return print(ctx, lists::deadlineLines(m_list, ctx.today, true),
                     parser.isSet(QStringLiteral("json")));
    }

private:
    // Set once by the derived class; run() is const and only reads it.
    lists::Deadline m_list;
};

// Lists unpaid bills from the start of their notice period: due on the 20th with 5 days of notice,
// a bill belongs here from the 15th.
class Due : public DeadlineList {
public:
    Due()
        : DeadlineList("due", "elenca le bollette non pagate in periodo di preavviso",
                       lists::Deadline::Due) {
        description = QStringLiteral(
            "Elenca le bollette non pagate il cui periodo di preavviso (la scadenza meno i giorni "
            "di preavviso) è iniziato, una riga per scheda nell'ordine dell'elenco delle "
            "scadenze del programma.");
    }
};

class Overdue : public DeadlineList {
public:
    Overdue()
        : DeadlineList("overdue", "elenca le bollette non pagate già scadute",
                       lists::Deadline::Overdue) {
        description = QStringLiteral(
            "Elenca le bollette non pagate la cui scadenza è passata, una riga per scheda "
            "nell'ordine dell'elenco delle bollette scadute del programma.");
    }
};

// Option names in filter order: the index in this table is the index in lists::Filters, so moving
// an entry would send its text to another field. The array size comes from kFilterCount, so an
// extra name fails to compile, but one too few would leave a null pointer at the end.
const char *const kSearchOptions[lists::kFilterCount] = {
    "conto", "importo",  "intestatario", "esecutore", "causale",
    "tipo",  "scadenza", "pagamento",    "timbro",    "note"};
// Help phrases that must stay in the same order as kSearchOptions. They are read as UTF-8 and the
// option names as Latin-1.
const char *const kSearchFields[lists::kFilterCount] = {"nel conto corrente",
                                                        "nell'importo",
                                                        "nell'intestatario",
                                                        "nell'esecutore",
                                                        "nella causale",
                                                        "nel tipo di bolletta",
                                                        "nella data di scadenza",
                                                        "nella data di pagamento",
                                                        "nel timbro",
                                                        "nelle note"};

// Search by field filters, by free text through the index, or by both. Filters alone take the same
// printing path as the deadline lists, while --testo has its own path in withText().
class Search : public cli::Command {
public:
    Search() : Command("search", "cerca le schede che soddisfano tutti i filtri dati") {
        description = QStringLiteral(
            "Elenca le schede in cui ogni filtro dato compare nel proprio campo, come la "
            "finestra di ricerca (maiuscole e minuscole non contano). Senza filtri elenca tutte "
            "le schede.");
        // Both tables are read at the same index: i = 0 makes the option --conto with the help
        // "Cerca TESTO nel conto corrente."
        for (int i = 0; i < lists::kFilterCount; ++i)
            options << QCommandLineOption(
                QString::fromLatin1(kSearchOptions[i]),
                QStringLiteral("Cerca TESTO %1.").arg(QString::fromUtf8(kSearchFields[i])),
                QStringLiteral("TESTO"));
        options << QCommandLineOption(
            QStringLiteral("testo"),
            QStringLiteral("Cerca le parole di TESTO nei campi, nei documenti allegati e nelle "
                           "foto delle ricevute (maiuscole e accenti non contano, una parola "
                           "trova le parole che cominciano così, almeno quattro cifre o lettere "
                           "di un codice lo trovano). Aggiorna prima l'indice dei testi."),
            QStringLiteral("TESTO"));
        options << cli::jsonOption();
        exitStyle = cli::ExitStyle::Listing;
    }

protected:
    // Gathers the filters, then chooses the path by whether --testo was given, even with an empty
    // text.
    int run(const QCommandLineParser &parser, cli::Context &ctx) const override {
        lists::Filters filters;
        // An option that was not given yields an empty string, so an absent filter and an empty
        // one look the same from here on.
        for (int i = 0; i < lists::kFilterCount; ++i)
            filters[i] = parser.value(QString::fromLatin1(kSearchOptions[i]));
        const bool json = parser.isSet(QStringLiteral("json"));
        if (parser.isSet(QStringLiteral("testo")))
            return withText(ctx, filters, parser.value(QStringLiteral("testo")), json);
        return print(ctx, lists::searchLines(filters, true), json);
    }

private:
    // The cards that pass the filters and hold every word of the text, each followed by the
    // places that hold them.
    static int withText(cli::Context &ctx, const lists::Filters &filters, const QString &text,
                        bool json) {
        // Works in four steps: update the index, find the cards the filters allow, search the text
        // among them, then print the cards that have a hit. The order matters, as the search can
        // only find what the update has indexed and needs the allowed positions beforehand.
        search::TextIndex index(ctx.folder);
        // The scope includes images, so the first search may take long on a folder with many
        // photos; the progress callback shows it is working.
        const search::UpdateResult updated =
            index.update(search::TextIndex::Scope::Everything, cli::indexProgress(ctx));
        // Not fatal: an older index can still answer, so the user gets a warning and the search
        // goes on.
        if (!updated.ok)
            ctx.err << cli::programName() << ' ' << ctx.command
                    << ": indice non aggiornato, la ricerca guarda ciò che è già indicizzato ("
                    << updated.error << ")\n";
        // With other filters, the cards they let through; with none, only the cards the text
        // finds are read.
        const bool filtered = lists::requiredCount(filters) > 0;
        // Filled by the filters here, or after the text search from its hits. Either way the
        // printing loop below reads its entries.
        lists::Listing listing;
        if (filtered) {
            listing = lists::search(filters, true);
            if (!listing.ok)
                return ctx.fail(cli::unreadableArchive(listing.error));
        }
        // Positions that pass the filters. It stays empty without filters, and then it is not
        // passed to the search at all.
        QSet<qint64> allowed;
        for (const lists::ListEntry &e : listing.entries)
            allowed.insert(e.position);
        // A null pointer means no restriction, while an empty set means that no card passed the
        // filters. Passing the pointer only when filters were given keeps the two apart, so
        // filters that match nothing do not turn into a search of the whole archive.
        const search::SearchResult found = index.search(text, 3, filtered ? &allowed : nullptr);
        if (!found.ok)
            return ctx.fail(QStringLiteral("indice dei testi illeggibile: %1").arg(found.error));
        // Without filters the hits themselves decide which cards to read: five hits in an archive
        // of thousands cost five record reads.
        if (!filtered) {
            Archive archive(ctx.folder, Archive::Mode::ReadOnly);
            // The archive is opened only if there are hits. With none the loop below does not run,
            // so the closed archive is never read.
            if (!found.cards.isEmpty() && !archive.open())
                return ctx.fail(cli::unreadableArchive(archive));
            // One buffer serves all the reads; cardLine() must therefore be done with it before
            // the next record overwrites it.
            std::vector<char> record(kRecordSize);
            for (auto it = found.cards.cbegin(); it != found.cards.cend(); ++it) {
                // A card the index knows but the archive no longer holds is not listed.
                if (!archive.readRecord(it.key(), record.data()))
                    continue;
                listing.entries.push_back({lists::cardLine(record.data()), it.key()});
            }
            // The hits come in the order of the result container, so they are sorted to give the
            // usual list order.
            lists::sortEntries(listing.entries);
        }
        // A separate archive for the JSON cards, since the one above exists only in its own block.
        // The text form needs just the lines already at hand, so it is left closed then.
        Archive archive(ctx.folder, Archive::Mode::ReadOnly);
        if (json && !archive.open())
            return ctx.fail(cli::unreadableArchive(archive));
        // Counts the cards really printed, which can be fewer than the entries of the listing.
        qsizetype listed = 0;
        for (const lists::ListEntry &e : listing.entries) {
            // With filters, the listing holds all the cards that passed them, including those
            // without the text. If ten cards pass and four have a hit, six are skipped here and
            // the status is based on four.
            const auto hit = found.cards.constFind(e.position);
            if (hit == found.cards.cend())
                continue;
            ++listed;
            if (json) {
                const auto card = archive.readCard(e.position);
                if (!card)
                    return ctx.fail(cli::unreadableArchive(archive));
                // cardJson() returns text, so it is parsed back into an object to add the matches.
                // This keeps the card's keys the same as in the other listings.
                QJsonObject o = QJsonDocument::fromJson(cli::cardJson(e, &*card).toUtf8()).object();
                QJsonArray matches;
                for (const search::Match &m : *hit) {
                    QJsonObject one;
                    // A match lies either in a file or in a field of the card; an empty file name
                    // marks the second kind, so each match carries one of the two keys.
                    if (m.file.isEmpty())
                        one.insert(QStringLiteral("field"), m.field);
                    else
                        one.insert(QStringLiteral("file"), m.file);
                    // The page is written even when it is zero; the text form shows it only when
                    // positive.
                    one.insert(QStringLiteral("page"), m.page);
                    one.insert(QStringLiteral("snippet"), m.snippet.marked());
                    matches.append(one);
                }
                o.insert(QStringLiteral("matches"), matches);
                ctx.out << QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact))
                        << "\n";
            } else {
                ctx.out << e.line << "\n";
                for (const search::Match &m : *hit) {
                    // The matches are indented under the card's line, so the lines that start at
                    // the margin are the cards.
                    QString where = m.file.isEmpty() ? m.field : m.file;
                    if (m.page > 0)
                        where += QStringLiteral(", pagina %1").arg(m.page);
                    ctx.out << "    " << where << ": " << m.snippet.marked() << "\n";
                }
            }
        }
        ctx.out.flush();
        // Two causes, one warning: the update may have left documents unread, or the search may
        // have found the index incomplete. In both cases a card missing from the results is no
        // proof that the text is absent.
        if (!found.complete || !updated.complete)
            ctx.err << cli::programName() << ' ' << ctx.command
                    << ": l'indice non è completo, alcuni documenti non sono ancora stati letti\n";
        // An incomplete index does not alter the status, which depends on the printed cards alone.
        return cli::listingStatus(listed);
    }
};

// Each command needs an object of its own; DeadlineList has none because it is only a base.
const cli::Registration<Due> dueRegistration;
const cli::Registration<Overdue> overdueRegistration;
const cli::Registration<Search> searchRegistration;

} // namespace
