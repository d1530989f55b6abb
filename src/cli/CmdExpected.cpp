// cartuvia-cli expected: the bills expected from the series of the archive (the same finder as
// the window's expected bills), in expected-date order.
#include "archive/Amount.h"
#include "archive/DateText.h"
#include "calendar/Series.h"
#include "cli/Cli.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

namespace {

// Turns one series into a JSON object. All seven keys are present in every object: a series
// without an estimate gets null there, because a default QJsonValue is null, so readers can tell a
// missing estimate from an amount of zero.
QString json(const series::Series &s) {
    QJsonArray positions;
    // JSON numbers are doubles in QJsonValue, so each position is converted; whole numbers stay
    // exact up to 2^53.
    for (qint64 p : s.positions)
        positions.append(double(p));
    QJsonObject o{{QStringLiteral("holder"), s.holder},
                  {QStringLiteral("type"), s.type},
                  {QStringLiteral("expected"), datetext::write(s.expected)},
                  {QStringLiteral("months"), s.months},
                  {QStringLiteral("last"), datetext::write(s.last)},
                  {QStringLiteral("estimate"),
                   s.estimate ? QJsonValue(amount::roundTo(*s.estimate, 2)) : QJsonValue()},
                  {QStringLiteral("positions"), positions}};
    // The compact form has no line breaks, which lets run() print one object per line.
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// Command that scans the archive for series and lists the next bill each one leads to.
class Expected : public cli::Command {
public:
    Expected() : Command("expected", "elenca le bollette attese dalle serie dell'archivio") {
        description = QStringLiteral(
            "Una serie è l'insieme delle schede di uno stesso intestatario e tipo di bolletta "
            "(senza distinguere maiuscole e minuscole) con almeno tre date di scadenza il cui "
            "intervallo segue un ritmo di 1, 2, 3, 4, 6 o 12 mesi. La bolletta successiva è "
            "attesa un periodo dopo l'ultima scadenza, con la mediana degli ultimi tre importi "
            "come stima. Sono elencate le bollette attese entro 60 giorni o in ritardo da meno "
            "di un periodo: intestatario, tipo, data attesa, stima e posizioni delle ultime "
            "schede della serie.");
        options = {cli::todayOption(), cli::jsonOption()};
        exitStyle = cli::ExitStyle::Listing;
    }

protected:
    // Scans first, then selects against ctx.today, the same day whose year guided the scan, so
    // both steps agree on the date.
    int run(const QCommandLineParser &parser, cli::Context &ctx) const override {
        const series::Scan scan = series::scanArchive(ctx.folder, ctx.today.year());
        if (!scan.ok)
            return ctx.fail(cli::unreadableArchive(scan.error));
        // An empty result is no error: nothing is printed and the count of zero goes to
        // listingStatus().
        const auto expected = series::expected(scan.series, ctx.today);
        const bool asJson = parser.isSet(QStringLiteral("json"));
        for (const series::Series &s : expected)
            ctx.out << (asJson ? json(s) : series::describe(s)) << "\n";
        ctx.out.flush();
        return cli::listingStatus(qsizetype(expected.size()));
    }
};

// Constructing this object is what ties the class to the program; nothing else here refers to it.
const cli::Registration<Expected> registration;

} // namespace
