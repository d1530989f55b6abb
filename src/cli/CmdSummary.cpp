// cartuvia-cli summary: the payment statement of a period, as the statement window shows it.
#include "archive/DateText.h"
#include "cli/Cli.h"
#include "cli/Output.h"
#include "summary/Statement.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace {

// Checks the period and writes the result in one of two forms; choosing the cards and adding them
// up is left to statement::compute().
class Summary : public cli::Command {
public:
    Summary() : Command("summary", "elenca le bollette pagate in un periodo e il loro totale") {
        description = QStringLiteral(
            "Elenca le bollette pagate fra le date --from e --to (comprese), come il riepilogo "
            "dei pagamenti del programma, e chiude con la riga del totale versato. Le opzioni "
            "--from e --to sono obbligatorie.");
        options = {QCommandLineOption(QStringLiteral("from"),
                                      QStringLiteral("Il primo giorno del periodo."),
                                      QStringLiteral("DATA")),
                   QCommandLineOption(QStringLiteral("to"),
                                      QStringLiteral("L'ultimo giorno del periodo."),
                                      QStringLiteral("DATA")),
                   QCommandLineOption(QStringLiteral("esecutore"),
                                      QStringLiteral("Solo le schede il cui esecutore contiene "
                                                     "TESTO."),
                                      QStringLiteral("TESTO")),
                   QCommandLineOption(QStringLiteral("tipo"),
                                      QStringLiteral("Solo le schede il cui tipo di bolletta "
                                                     "contiene TESTO."),
                                      QStringLiteral("TESTO")),
                   cli::jsonOption()};
        exitStyle = cli::ExitStyle::Listing;
    }

protected:
    int run(const QCommandLineParser &parser, cli::Context &ctx) const override;
};

int Summary::run(const QCommandLineParser &parser, cli::Context &ctx) const {
    // QCommandLineParser has no notion of a mandatory option, so presence is tested here, before
    // the values are read. With both missing, only --from is named.
    for (const char *name : {"from", "to"})
        if (!parser.isSet(QString::fromLatin1(name)))
            return ctx.fail(QStringLiteral("manca l'opzione --%1 (%2 summary --help per l'aiuto)")
                                .arg(QString::fromLatin1(name), cli::programName()));
    const auto from = cli::dateOption(parser, QStringLiteral("from"), ctx);
    if (!from)
        return cli::kExitError;
    const auto to = cli::dateOption(parser, QStringLiteral("to"), ctx);
    if (!to)
        return cli::kExitError;
    // Equal dates pass, giving a period of one day. The message repeats the dates as the user
    // typed them.
    if (*from > *to)
        return ctx.fail(
            QStringLiteral("la fine del periodo (%1) viene prima dell'inizio (%2)")
                .arg(parser.value(QStringLiteral("to")), parser.value(QStringLiteral("from"))));
    const bool json = parser.isSet(QStringLiteral("json"));
    StatementCriteria criteria;
    // Written the way the window writes them, so both give the same interval text.
    criteria.from = datetext::write(*from);
    criteria.to = datetext::write(*to);
    // value() gives an empty text for an option that was not used, so no isSet() test is needed
    // here or for tipo.
    criteria.esecutore = parser.value(QStringLiteral("esecutore"));
    criteria.tipo = parser.value(QStringLiteral("tipo"));

    const Statement st = statement::compute(ctx.folder, criteria, Archive::Mode::ReadOnly, json);
    // Tested before a line is written, so an archive that could not be read through leaves no
    // partial list and no total on the output.
    if (!st.complete)
        return ctx.fail(
            cli::unreadableArchive(ctx.folder + QString::fromLatin1(Archive::kFileName)));
    if (json) {
        for (const lists::ListEntry &e : statement::sortedLines(st)) {
            // An entry whose card is not in the map is still printed: cardJson() then gets a null
            // pointer and has to accept it.
            const auto card = st.cards.constFind(e.position);
            ctx.out << cli::cardJson(e, card != st.cards.cend() ? &*card : nullptr) << "\n";
        }
        QJsonArray leftOut;
        // JSON numbers are held as doubles here, which are exact for whole numbers up to 2^53.
        for (qint64 p : st.leftOut)
            leftOut.append(double(p));
        const QJsonObject total{{QStringLiteral("interval"), st.interval},
                                {QStringLiteral("total"), st.total},
                                {QStringLiteral("leftOut"), leftOut}};
        ctx.out << QString::fromUtf8(QJsonDocument(total).toJson(QJsonDocument::Compact)) << "\n";
    } else {
        // Many lines: straight from their bytes to the output.
        ctx.out.flush();
        // This writes to stdout directly while ctx.out keeps a buffer of its own, hence the flush
        // just before: text still waiting there could otherwise come out after these lines.
        st.lines.writeUtf8(stdout);
        ctx.out << QStringLiteral("TOTALE IMPORTI VERSATI:  \u20ac ") << st.total << "\n";
    }
    // Sends the list and total out before the notice below goes to the other stream, so that on a
    // terminal the notice follows them.
    ctx.out.flush();
    if (!st.leftOut.isEmpty())
        ctx.err << cli::programName() << ' ' << ctx.command
                << ": schede pagate escluse, l'importo o la data di pagamento sono illeggibili: "
                << cli::positionList(st.leftOut) << "\n";
    // An infinite or NaN sum is reported last: the lines and the total are already written, and
    // the message and exit status tell that the total cannot be used.
    if (!std::isfinite(st.sum))
        return ctx.fail(QStringLiteral("il totale non è rappresentabile: gli importi delle schede "
                                       "sommati superano ogni numero (vedere check)"));
    // The status depends on the number of listed lines, not on the total, so a period of bills
    // that add up to zero still counts as a listing with content.
    return cli::listingStatus(qsizetype(st.lines.size()));
}

const cli::Registration<Summary> registration;

} // namespace
