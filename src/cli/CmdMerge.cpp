/*
 * Merges into the archive the conflict copies that file synchronisation leaves in its folder. The
 * run first finishes any interrupted merge, turns the options into a set of choices, makes a plan
 * and checks the choices against it. It merges only when this is no dry run, there is something to
 * merge and no conflict is left undecided. The plan is then reported as text or JSON in all these
 * cases, with final card numbers worked out from the plan and the choices together.
 */
#include "cli/Cli.h"

#include "archive/TScheda.h"
#include "sync/Merge.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

namespace {

// Fixed keys for the JSON output, separate from the sentences of line() so that these can change
// without breaking programs that read the keys. The switch has no default, which lets the compiler
// point out a new action without a key.
QString actionKey(syncing::Action a) {
    switch (a) {
    case syncing::Action::AddedMine:
        return QStringLiteral("aggiunta-qui");
    case syncing::Action::AddedTheirs:
        return QStringLiteral("aggiunta-altrove");
    case syncing::Action::ChangedMine:
        return QStringLiteral("cambiata-qui");
    case syncing::Action::ChangedTheirs:
        return QStringLiteral("cambiata-altrove");
    case syncing::Action::Conflict:
        return QStringLiteral("cambiata-su-entrambi");
    case syncing::Action::Repeat:
        return QStringLiteral("ripetuta");
    case syncing::Action::NearRepeat:
        return QStringLiteral("possibile-doppione");
    }
    return {};
}

// The photo has a number of its own among the differing fields and is handled first, so
// fieldSpec() is asked only about the others.
QString fieldName(int f) {
    return f == syncing::kPhotoField ? QStringLiteral("Foto")
                                     : QString::fromLatin1(fieldSpec(f).name);
}

// Describes one planned item in a sentence. It needs the choices as well as the plan, because they
// decide whether a possible repeat is added and which number a card ends up with.
QString line(const syncing::Item &item, const syncing::Plan &plan,
             const syncing::Choices &choices) {
    // Gives the number a planned position has under the current choices, so that the printed
    // number takes account of cards left out with --non-aggiungere.
    const auto at = [&](qint64 position) { return plan.placedAt(position, choices); };
    using syncing::Action;
    switch (item.action) {
    case Action::AddedMine:
        return QStringLiteral("aggiunta qui: scheda %1").arg(item.minePosition);
    case Action::AddedTheirs:
        // Two numbers are needed, as the card keeps its place in the other copy but gets a new one
        // here: card 12 there may become card 15.
        return QStringLiteral("aggiunta sull'altro computer: scheda %1 dell'altra copia, "
                              "diventa la scheda %2")
            .arg(item.theirsPosition)
            .arg(at(item.newPosition));
    case Action::ChangedMine:
        return QStringLiteral("cambiata qui: scheda %1 (tenuta)").arg(item.minePosition);
    case Action::ChangedTheirs:
        return QStringLiteral("cambiata sull'altro computer: scheda %1 (presa)")
            .arg(item.minePosition);
    // Names the fields that differ, so the user can decide without opening both copies. Without a
    // common base it cannot be told which side changed, so the wording says only that the two
    // differ.
    case Action::Conflict: {
        QStringList fields;
        for (int f : item.differing)
            fields << fieldName(f);
        return QStringLiteral("%1: scheda %2, campi diversi: %3")
            .arg(item.noBase ? QStringLiteral("diversa nelle due copie (nessuna base)")
                             : QStringLiteral("cambiata su entrambi i computer"))
            .arg(item.minePosition)
            .arg(fields.join(QStringLiteral(", ")));
    }
    // The card is the same on both sides, so one is kept and there is nothing to choose.
    case Action::Repeat:
        return QStringLiteral("ripetuta: la scheda %1 dell'altra copia è uguale alla scheda %2 "
                              "(unite in una)")
            .arg(item.theirsPosition)
            .arg(item.minePosition);
    // A possible repeat shares only account, amount, holder and due date, so it is added unless
    // the user says otherwise. The sentence depends on that choice.
    case Action::NearRepeat:
        // The choice is keyed by the number in the other copy, the same one shown in the hint of
        // the sentence below.
        if (choices.dropNear.contains(item.theirsPosition))
            return QStringLiteral("possibile doppione: la scheda %1 dell'altra copia ha conto, "
                                  "importo, intestatario e scadenza della scheda %2; non "
                                  "aggiunta")
                .arg(item.theirsPosition)
                .arg(item.minePosition);
        // The first arg() fills both places marked %1. With card 12 of the other copy becoming 15
        // and resembling card 7, the line shows 12, 15 and 7 and suggests "--non-aggiungere 12",
        // ready to be typed.
        return QStringLiteral("possibile doppione: la scheda %1 dell'altra copia (diventa la %2) "
                              "ha conto, importo, intestatario e scadenza della scheda %3; "
                              "tenuta (--non-aggiungere %1 per lasciarla fuori)")
            .arg(item.theirsPosition)
            .arg(at(item.newPosition))
            .arg(item.minePosition);
    }
    return {};
}

// Accepts the three words exactly as written, in lower case. Anything else, including the empty
// text after "7=", gives nullopt, which run() reports as an invalid choice.
std::optional<syncing::Pick> pickOf(const QString &text) {
    if (text == QLatin1String("mia"))
        return syncing::Pick::Mine;
    if (text == QLatin1String("altra"))
        return syncing::Pick::Theirs;
    if (text == QLatin1String("entrambe"))
        return syncing::Pick::Both;
    return std::nullopt;
}

// The command behind the overview's steps; it keeps no state between runs, as choices, plan and
// result are locals of run().
class Merge : public cli::Command {
public:
    Merge() : Command("merge", "unisce le copie in conflitto lasciate dalla sincronizzazione") {
        description = QStringLiteral(
            "Unisce all'archivio le copie in conflitto che Syncthing, Nextcloud o Dropbox "
            "lasciano nella cartella quando due computer hanno cambiato gli stessi file mentre "
            "non si vedevano: le schede aggiunte di là vengono messe dopo quelle aggiunte qui "
            "(con le loro foto), le schede cambiate da una parte sola prendono la modifica. Le "
            "schede cambiate in modo diverso su entrambi i computer si decidono con --tieni; "
            "senza una scelta non viene scritto nulla. Prima di scrivere fa una copia di "
            "sicurezza di entrambe le parti in Backup/; le copie in conflitto unite vanno in "
            "Backup/conflitti-AAAA-MM-GG-hhmmss/.");
        exitStyle = cli::ExitStyle::Merge;
        options = {
            QCommandLineOption(QStringLiteral("dry-run"),
                               QStringLiteral("Mostra che cosa farebbe, senza scrivere nulla.")),
            cli::jsonOption(),
            QCommandLineOption(
                QStringLiteral("tieni"),
                QStringLiteral("Per le schede cambiate su entrambi i computer tiene la versione "
                               "di questa copia (mia), dell'altra (altra) o tutte e due "
                               "(entrambe); N=mia|altra|entrambe per la sola scheda N, "
                               "password=mia|altra per il file delle password. Si può ripetere."),
                QStringLiteral("SCELTA")),
            QCommandLineOption(
                QStringLiteral("non-aggiungere"),
                QStringLiteral("Non aggiunge la scheda N dell'altra copia segnalata come "
                               "possibile doppione (resta nella copia di sicurezza dell'altra "
                               "parte). Si può ripetere, o dare più numeri separati da "
                               "virgole."),
                QStringLiteral("N")),
        };
    }

protected:
    // Syntax errors in --tieni are caught before the plan is made, while the numbers of
    // --non-aggiungere can be checked only afterwards, against its items. Both checks come before
    // merge(), so a mistyped option leaves the cards unmerged.
    int run(const QCommandLineParser &parser, cli::Context &ctx) const override {
        // Comes first so that the plan is made from a finished state and not from a merge stopped
        // halfway.
        syncing::finishInterrupted(ctx.folder);
        syncing::Choices choices;
        // The option may be repeated and each value may hold several parts: "--tieni mia,7=altra"
        // keeps this copy's version in general and the other's for card 7.
        for (const QString &value : parser.values(QStringLiteral("tieni"))) {
            for (const QString &part : value.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                // A part without "=" is a general choice; otherwise the left side says what it
                // applies to and the right side holds the word.
                const qsizetype eq = part.indexOf(QLatin1Char('='));
                const auto pick = pickOf(eq < 0 ? part : part.mid(eq + 1));
                bool number = false;
                // Stays at 0 with number false for a general choice, which is why the check below
                // asks about the number only when there is an "=".
                const qint64 position = eq < 0 ? 0 : part.left(eq).toLongLong(&number);
                // Rejects an unknown word, and a left side that is neither "password" nor a card
                // number from 1 up. So "0=mia" and "x=mia" fail, while "password=mia" passes
                // without being a number.
                if (!pick || (eq >= 0 && part.left(eq) != QLatin1String("password") &&
                              (!number || position < 1)))
                    return ctx.fail(QStringLiteral("--tieni: scelta non valida: %1 (mia, altra, "
                                                   "entrambe, N=mia...)")
                                        .arg(part));
                // A general choice covers the password file too, except for "entrambe", since two
                // versions of that file cannot both be kept. Parts are applied in order, so
                // "password=altra,mia" ends with mia for the password; the special choice has to
                // come after the general one.
                if (eq < 0) {
                    choices.all = *pick;
                    if (*pick != syncing::Pick::Both)
                        choices.store = *pick;
                } else if (part.left(eq) == QLatin1String("password")) {
                    // Said with a message of its own, because "entrambe" is a valid word elsewhere
                    // and the general error would not explain the refusal.
                    if (*pick == syncing::Pick::Both)
                        return ctx.fail(QStringLiteral("--tieni: per la password si sceglie mia "
                                                       "o altra"));
                    choices.store = *pick;
                } else {
                    // Applies the pick to the card as a whole, under its number in --tieni.
                    syncing::Choice c;
                    c.whole = *pick;
                    choices.byPosition.insert(position, c);
                }
            }
        }

        // The plan lists what would happen under no particular choices; the functions that need
        // them receive them as an argument.
        const syncing::Plan plan = syncing::plan(ctx.folder);
        if (!plan.ok)
            return ctx.fail(plan.error);
        // Only a card the plan calls a possible repeat may be left out: any other number is a
        // slip that would otherwise pass in silence.
        for (const QString &value : parser.values(QStringLiteral("non-aggiungere"))) {
            for (const QString &part : value.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                bool number = false;
                const qint64 position = part.trimmed().toLongLong(&number);
                // The number test comes first, because a failed conversion yields 0 and must not
                // be compared with positions. The comparison uses the other copy's number: if card
                // 12 there resembles card 7 here, 12 is accepted and 7 is refused, unless another
                // possible repeat has that number.
                const bool nearRepeat =
                    number && std::any_of(plan.items.cbegin(), plan.items.cend(),
                                          [&](const syncing::Item &item) {
                                              return item.action == syncing::Action::NearRepeat &&
                                                     item.theirsPosition == position;
                                          });
                if (!nearRepeat)
                    return ctx.fail(QStringLiteral("--non-aggiungere: %1 non è una scheda "
                                                   "dell'altra copia segnalata come possibile "
                                                   "doppione")
                                        .arg(part));
                choices.dropNear.insert(position);
            }
        }
        // With nothing to merge, the archive as it is is what both computers share: this
        // computer keeps it as its base, if it has none yet.
        if (plan.nothingToDo())
            syncing::rememberIfNew(ctx.folder);
        // Counted once the choices are complete, so conflicts settled by --tieni are no longer
        // included.
        const int unresolved = plan.unresolved(choices);
        const bool json = parser.isSet(QStringLiteral("json"));
        const bool dryRun = parser.isSet(QStringLiteral("dry-run"));

        // Stays at its default when no merge is run. The report reads result.ok as "the merge was
        // done", so the default must be false.
        syncing::Result result;
        // One undecided conflict holds back the whole merge, even the additions that need no
        // decision: the archive is never left with only a part of the plan applied. A failure here
        // ends the command before the report.
        if (!dryRun && unresolved == 0 && !plan.nothingToDo()) {
            result = syncing::merge(ctx.folder, choices);
            if (!result.ok)
                return ctx.fail(QStringLiteral("unione non eseguita: %1").arg(result.error));
        }

        // The same mapping as in line(), so that text and JSON give the same final numbers.
        const auto at = [&](qint64 position) { return plan.placedAt(position, choices); };
        if (json) {
            // The object is built for dry runs and undecided plans as well; "unita" and
            // "irrisolte" tell a reader which case it is.
            QJsonObject o;
            QJsonArray copies;
            for (const syncing::ConflictCopy &c : plan.consumed)
                copies.append(c.path);
            o[QStringLiteral("copie")] = copies;
            // Null says that this computer has no base yet, which differs from a base with zero
            // cards.
            o[QStringLiteral("base")] =
                plan.baseCount ? QJsonValue(double(*plan.baseCount)) : QJsonValue();
            o[QStringLiteral("schede_qui")] = double(plan.mineCount);
            o[QStringLiteral("schede_altra")] = double(plan.theirsCount);
            QJsonArray items;
            for (const syncing::Item &item : plan.items) {
                QJsonObject i;
                i[QStringLiteral("azione")] = actionKey(item.action);
                // Zero stands for no card on that side, so the key is left out and a reader never
                // meets a card number 0.
                if (item.minePosition)
                    i[QStringLiteral("qui")] = double(item.minePosition);
                if (item.theirsPosition)
                    i[QStringLiteral("altra")] = double(item.theirsPosition);
                // True only for a possible repeat that the user asked to leave out.
                const bool left = item.action == syncing::Action::NearRepeat &&
                                  choices.dropNear.contains(item.theirsPosition);
                // A card left out gets no place in the merged archive, so "dopo" would be wrong
                // for it.
                if (item.newPosition && !left)
                    i[QStringLiteral("dopo")] = double(at(item.newPosition));
                // Written for each possible repeat, false included, so programs can see that a
                // decision is open to the user.
                if (item.action == syncing::Action::NearRepeat)
                    i[QStringLiteral("non_aggiunta")] = left;
                if (item.action == syncing::Action::Conflict) {
                    QJsonArray fields;
                    for (int f : item.differing)
                        fields.append(fieldName(f));
                    i[QStringLiteral("campi")] = fields;
                    i[QStringLiteral("senza_base")] = item.noBase;
                }
                items.append(i);
            }
            o[QStringLiteral("voci")] = items;
            QJsonArray documents;
            for (const syncing::DocumentCopy &d : plan.documents)
                documents.append(QJsonObject{{QStringLiteral("copia"), d.copy},
                                             {QStringLiteral("tenuta_come"), d.keptAs}});
            o[QStringLiteral("documenti")] = documents;
            o[QStringLiteral("password_in_conflitto")] = plan.storeConflict;
            o[QStringLiteral("irrisolte")] = unresolved;
            // Needs both conditions, as in the text form: the merge succeeded and there was
            // something to merge. The card count is added only then, because result.cards has no
            // meaning otherwise.
            o[QStringLiteral("unita")] = result.ok && !plan.nothingToDo();
            if (result.ok && !plan.nothingToDo())
                o[QStringLiteral("schede")] = double(result.cards);
            ctx.out << QJsonDocument(o).toJson(QJsonDocument::Compact) << "\n";
        } else {
            if (plan.nothingToDo())
                ctx.out << "nessuna copia in conflitto da unire\n";
            for (const syncing::ConflictCopy &c : plan.consumed)
                ctx.out << "copia in conflitto: " << c.path << " ("
                        << syncing::schemeName(c.name.scheme) << ")\n";
            // The base matters only when there is something to merge. Without one, each difference
            // has to be decided by the user, and the line says so before the items that follow.
            if (!plan.nothingToDo()) {
                if (plan.baseCount)
                    ctx.out << "base di questo computer: " << *plan.baseCount << " schede\n";
                else
                    ctx.out << "base di questo computer: nessuna (ogni differenza va decisa)\n";
            }
            for (const syncing::Item &item : plan.items)
                ctx.out << line(item, plan, choices) << "\n";
            for (const syncing::DocumentCopy &d : plan.documents)
                ctx.out << "documento in conflitto: " << d.original << ": l'altra versione è "
                        << "tenuta come " << d.keptAs << "\n";
            if (plan.storeConflict)
                ctx.out << "password diversa nelle due copie: tenuta quella "
                        << (choices.store == syncing::Pick::Theirs ? "dell'altra copia"
                                                                   : "di questa copia")
                        << "\n";
            // The backup paths and the folder of the moved copies come from the result, so they
            // are shown only after a merge that was really done.
            if (result.ok && !plan.nothingToDo()) {
                ctx.out << "unite: " << result.cards << " schede nell'archivio\n";
                ctx.out << "copie di sicurezza: " << QDir::toNativeSeparators(result.backupMine)
                        << ", " << QDir::toNativeSeparators(result.backupTheirs) << "\n";
                ctx.out << "copie in conflitto spostate in: "
                        << QDir::toNativeSeparators(result.movedTo) << "\n";
            }
        }
        // Comes after the report, so the user has already seen which cards wait for a choice. Dry
        // runs get this status too: with two conflicts and "--tieni 7=mia" for one of them, one is
        // left and the status is kExitNone.
        if (unresolved > 0) {
            ctx.err << cli::programName() << " " << ctx.command << ": "
                    << syncing::unresolvedText(unresolved) << "\n";
            return cli::kExitNone;
        }
        // Covers a completed merge, a dry run with nothing left to decide and a folder with
        // nothing to merge.
        return cli::kExitOk;
    }
};

const cli::Registration<Merge> registration;

} // namespace
