// cartuvia-cli trend: what the bills cost month by month (or year by year) and type by type,
// the bills of an unusual amount, and the same chart as the trend window, drawn as a picture.
#include "archive/Archive.h"
#include "archive/DateText.h"
#include "archive/SafeFile.h"
#include "base/FileIo.h"
#include "cli/Cli.h"
#include "cli/Output.h"
#include "trend/ChartModule.h"
#include "trend/Trend.h"
#include "trend/TrendChart.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace cli {

// Works on the raw arguments, so it can be asked before an application object or a parser exists.
// Both the word "trend" and a picture option must be there, in either order. Words are compared
// without regard to their role on the command line.
bool drawsPictures(int argc, char **argv) {
    bool trend = false, picture = false;
    for (int i = 1; i < argc; ++i) {
        const QByteArray a(argv[i]);
        trend = trend || a == "trend";
        // The file may follow as the next argument or after '=', so "--svg" and "--svg=out.svg"
        // both match, while "--svgx" does not.
        for (const char *option : {"--svg", "--png", "-svg", "-png"})
            picture = picture || a == option || a.startsWith(QByteArray(option) + '=');
    }
    return trend && picture;
}

// Runs body inside the graphical application made by the chart module, or returns kExitError when
// the module cannot be loaded. argc is a reference because Qt's application objects keep it and
// may lower it when they take out arguments of their own; it must outlive them.
int runInGraphics(int &argc, char **argv, int (*body)(int &, char **)) {
    const charts::Charts *c = nullptr;
    QString error;
    {
        // The module is looked for beside the program, which a core application knows; the
        // graphical one the module makes takes its place.
        QCoreApplication probe(argc, argv);
        // Qt allows one application object at a time, so probe lives only in this block and is
        // gone before runApplication() is called. The pointer in c is used after that.
        c = charts::load(&error);
    }
    if (!c) {
        // There is no cli::Context at this level, so the message goes through a stream of its own
        // and spells out the command name.
        QTextStream err(stderr);
        err.setEncoding(QStringConverter::Utf8);
        err << programName() << " trend: impossibile disegnare il grafico: " << error << "\n";
        return kExitError;
    }
    // The lambda holds argc and argv by reference, so body gets them as they stand when it is
    // called, without arguments that an application object has removed by then.
    return c->runApplication(argc, argv, [&] { return body(argc, argv); });
}

} // namespace cli

namespace {

// Only the help text is decoded as UTF-8, so accented letters belong there; name and value are
// read as Latin-1 and should stay plain ASCII.
QCommandLineOption textOption(const char *name, const char *help, const char *value) {
    return QCommandLineOption(QString::fromLatin1(name), QString::fromUtf8(help),
                              QString::fromLatin1(value));
}

// "mm/yyyy" (or "m/yyyy") as a month index.
std::optional<int> readMonth(const QString &text) {
    // Anchored at both ends but tolerant of blanks around the text: "3/2024" and " 03/2024 "
    // match, "3/24" and "2024-03" do not. Being static, the pattern is compiled once.
    static const QRegularExpression form(QStringLiteral("^\\s*(\\d{1,2})/(\\d{4})\\s*$"));
    const auto m = form.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const int month = m.captured(1).toInt();
    const int year = m.captured(2).toInt();
    // The pattern still lets through months such as 00 or 13 and the year 0000, which are turned
    // away here.
    if (month < 1 || month > 12 || year < 1)
        return std::nullopt;
    // Months are numbered in one unbroken row: 03/2024 gives 2024 * 12 + 2 = 24290. Neighbouring
    // months differ by 1 even across a new year, and dividing by 12 gives the year back.
    return year * 12 + month - 1;
}

// Columns: the period at the left, amounts at the right, two blanks between.
void printTable(cli::Context &ctx, const trend::Table &t, trend::By by) {
    // The whole table is built as text before a line is printed, because a column's width is known
    // only when its longest cell is. The header sets the number of columns: the period, one per
    // type, the total.
    QStringList header{QStringLiteral("Periodo")};
    header += t.types;
    header << QStringLiteral("Totale");
    std::vector<QStringList> lines;
    const auto text = [](const trend::Cell &c) { return unusual::amountText(c.sum); };
    if (by == trend::By::Month) {
        // Steps through the month indexes with both ends included, so a month without bills still
        // has its row and the periods have no gaps.
        for (int m = t.firstMonth; m <= t.lastMonth; ++m) {
            QStringList line{trend::monthKey(m)};
            for (int ty = 0; ty < int(t.types.size()); ++ty)
                line << text(t.at(ty, m));
            line << text(t.monthTotal(m));
            lines.push_back(line);
        }
    } else {
        for (int y : t.years()) {
            QStringList line{QString::number(y)};
            for (int ty = 0; ty < int(t.types.size()); ++ty)
                line << text(t.yearOf(ty, y));
            line << text(t.yearTotal(y));
            lines.push_back(line);
        }
    }
    QStringList total{QStringLiteral("Totale")};
    for (int ty = 0; ty < int(t.types.size()); ++ty)
        total << text(t.typeTotal(ty));
    total << text(t.total());
    lines.push_back(total);
    // The l[i] below depends on each row having as many cells as the header. With three types that
    // is 1 + 3 + 1 = 5, for the period rows and the closing total row alike.
    std::vector<qsizetype> width(size_t(header.size()));
    for (qsizetype i = 0; i < header.size(); ++i) {
        width[size_t(i)] = header[i].size();
        for (const QStringList &l : lines)
            width[size_t(i)] = std::max(width[size_t(i)], l[i].size());
    }
    // Justifying only pads and does not cut, and the widths are the longest cells, so amounts line
    // up at their right edge.
    auto print = [&](const QStringList &l) {
        QString out = l[0].leftJustified(width[0]);
        for (qsizetype i = 1; i < l.size(); ++i)
            out += QStringLiteral("  ") + l[i].rightJustified(width[size_t(i)]);
        ctx.out << out << "\n";
    };
    print(header);
    for (const QStringList &l : lines)
        print(l);
}

// A missing change becomes "-" so that the row keeps its number of cells; the JSON form leaves the
// key out instead.
QString changeText(const std::optional<double> &change) {
    return change ? trend::percentText(*change) : QStringLiteral("-");
}

// Columns as printTable sets them: the first at the left, the others at the right.
void printColumns(cli::Context &ctx, const std::vector<QStringList> &lines) {
    // Unlike printTable(), this takes the widths from the rows themselves, which may differ in
    // length. Each row needs at least one cell, because l[0] is read without a test.
    std::vector<qsizetype> width;
    for (const QStringList &l : lines)
        for (qsizetype i = 0; i < l.size(); ++i) {
            // i grows by one from 0, so it can be at most one past the known columns and a single
            // push_back is enough.
            if (size_t(i) >= width.size())
                width.push_back(0);
            width[size_t(i)] = std::max(width[size_t(i)], l[i].size());
        }
    for (const QStringList &l : lines) {
        QString out = l[0].leftJustified(width[0]);
        for (qsizetype i = 1; i < l.size(); ++i)
            out += QStringLiteral("  ") + l[i].rightJustified(width[size_t(i)]);
        ctx.out << out << "\n";
    }
}

// Each year against the year before, by type, then the last year's months beside the same
// months of the year before: the window's year-over-year page.
void printComparison(cli::Context &ctx, const trend::Table &t, bool json) {
    // cells and changes are both indexed by row and then by the place of the year in years.years,
    // so the loops below can use the same r and i for the two.
    const trend::YearTable years = trend::compareYears(t);
    if (json) {
        for (int r = 0; r < int(years.rows.size()); ++r)
            for (int i = 0; i < years.years.size(); ++i) {
                const trend::Cell &c = years.cells[size_t(r)][size_t(i)];
                QJsonObject o{{QStringLiteral("tipo"), years.rows[r]},
                              {QStringLiteral("anno"), years.years[i]},
                              {QStringLiteral("importo"), unusual::amountText(c.sum)},
                              {QStringLiteral("schede"), double(c.cards)}};
                if (const auto change = years.changes[size_t(r)][size_t(i)])
                    o.insert(QStringLiteral("variazione"), trend::percentText(*change));
                ctx.out << QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact))
                        << "\n";
            }
        // The JSON form ends with the yearly figures; the month-by-month comparison below is
        // written as text only.
        return;
    }
    std::vector<QStringList> lines;
    QStringList head{QStringLiteral("Tipo")};
    for (int i = 0; i < years.years.size(); ++i) {
        head << QString::number(years.years[i]);
        // The first year has no earlier one in the table, so it gets one column and each later
        // year two. The years 2022 to 2024 give Tipo, 2022, 2023, "2023 su 2022", 2024, "2024 su
        // 2023".
        if (i > 0)
            head << QStringLiteral("%1 su %2").arg(years.years[i]).arg(years.years[i - 1]);
    }
    lines.push_back(head);
    for (int r = 0; r < int(years.rows.size()); ++r) {
        QStringList line{years.rows[r]};
        for (int i = 0; i < years.years.size(); ++i) {
            line << unusual::amountText(years.cells[size_t(r)][size_t(i)].sum);
            // Must follow the same test as the heading, or the cells would slip out from under
            // their titles.
            if (i > 0)
                line << changeText(years.changes[size_t(r)][size_t(i)]);
        }
        lines.push_back(line);
    }
    printColumns(ctx, lines);

    const trend::MonthsAgainst m = trend::compareMonths(t, trend::lastYearOf(t, ctx.today.year()));
    // The earlier year stands at the left: m.lastYear heads the m.before amounts and m.thisYear
    // the m.now ones.
    lines = {{QStringLiteral("Mese"), QString::number(m.lastYear), QString::number(m.thisYear),
              QStringLiteral("Variazione")}};
    // Indexes 0 to 11 are January to December, while monthName() counts from 1; index 12 holds the
    // total of the year.
    for (int i = 0; i < 13; ++i)
        lines.push_back({i < 12 ? trend::monthName(i + 1) : QStringLiteral("Totale"),
                         unusual::amountText(m.before[size_t(i)].sum),
                         unusual::amountText(m.now[size_t(i)].sum),
                         changeText(m.change[size_t(i)])});
    ctx.out << "\n";
    printColumns(ctx, lines);
}

// run() settles the period, refuses options that clash, makes sure the archive opens and computes
// one table. It then writes that table in one form only: the unusual bills, the comparison, a
// picture, JSON lines or the text table.
class Trend : public cli::Command {
public:
    Trend() : Command("trend", "somma gli importi per mese o per anno e per tipo di bolletta") {
        description = QStringLiteral(
            "Somma gli importi delle schede per mese della data di scadenza (o per anno, con --by "
            "year) e per tipo di bolletta, e stampa la tabella con i totali di riga e di colonna. "
            "I tipi scritti in modo diverso (spazi, maiuscole) sono uno solo, mostrato come "
            "scritto pi\u00f9 spesso. Conta ogni scheda con una data di scadenza valida e un "
            "importo leggibile, pagata o no (--pagate: solo le pagate). Senza --from e --to il "
            "periodo sono gli ultimi 24 mesi (con --by year, da gennaio dell'anno scorso). "
            "Con --compare confronta ogni anno con il precedente, per tipo, e i mesi dell'ultimo "
            "anno con gli stessi mesi dell'anno prima (da gennaio dell'anno scorso, senza --from). "
            "Con --unusual elenca invece le bollette di importo insolito: sotto la met\u00e0 o "
            "oltre il doppio di quella di circa un anno prima, o, senza di essa, sotto un quinto "
            "o oltre cinque volte la mediana delle tre precedenti dello stesso intestatario e "
            "tipo. Con --svg o --png disegna il grafico in un file, senza bisogno di uno "
            "schermo.");
        options = {
            textOption("from", "Il primo mese, nella forma mm/aaaa.", "MESE"),
            textOption("to", "L'ultimo mese, nella forma mm/aaaa.", "MESE"),
            textOption("by", "month (per mese, il solito) o year (per anno).", "PERIODO"),
            textOption("tipo", "Solo le schede il cui tipo di bolletta contiene TESTO.", "TESTO"),
            textOption("esecutore", "Solo le schede il cui esecutore contiene TESTO.", "TESTO"),
            textOption("intestatario", "Solo le schede il cui intestatario contiene TESTO.",
                       "TESTO"),
            QCommandLineOption(QStringLiteral("pagate"), QStringLiteral("Solo le schede pagate.")),
            QCommandLineOption(QStringLiteral("unusual"),
                               QStringLiteral("Elenca le bollette di importo insolito.")),
            QCommandLineOption(QStringLiteral("compare"),
                               QStringLiteral("Confronta ogni anno con il precedente e i mesi "
                                              "dell'ultimo anno con quelli dell'anno prima.")),
            QCommandLineOption(QStringLiteral("json"),
                               QStringLiteral("Una riga JSON per periodo e tipo (periodo, tipo, "
                                              "importo, schede); con --unusual, una per bolletta "
                                              "(position, fields, riferimento, "
                                              "posizione_riferimento).")),
            textOption("svg", "Disegna il grafico nel file FILE (SVG).", "FILE"),
            textOption("png", "Disegna il grafico nel file FILE (PNG).", "FILE"),
            cli::todayOption()};
        exitStyle = cli::ExitStyle::Listing;
    }

protected:
    int run(const QCommandLineParser &parser, cli::Context &ctx) const override;

private:
    static int listUnusual(cli::Context &ctx, const trend::Table &t, bool json);
};

int Trend::run(const QCommandLineParser &parser, cli::Context &ctx) const {
    trend::By by = trend::By::Month;
    if (parser.isSet(QStringLiteral("by"))) {
        const QString v = parser.value(QStringLiteral("by"));
        if (v == QLatin1String("year"))
            by = trend::By::Year;
        else if (v != QLatin1String("month"))
            return ctx.fail(QStringLiteral("--by vuole month o year, non %1").arg(v));
    }
    const QDate today = ctx.today;
    trend::Criteria criteria = trend::lastMonths(today, 24);
    const bool compare = parser.isSet(QStringLiteral("compare"));
    // A yearly view should begin with a January, so the default start moves to the first month of
    // last year: for a day in 2024 it is 2023 * 12 = 24276, January 2023. An explicit --from below
    // still replaces it.
    if (by == trend::By::Year || compare)
        criteria.fromMonth = (today.year() - 1) * 12;
    // Runs after the defaults are in place, so giving only one of the two options keeps the
    // default for the other end.
    for (const char *name : {"from", "to"}) {
        const QString option = QString::fromLatin1(name);
        if (!parser.isSet(option))
            continue;
        const auto month = readMonth(parser.value(option));
        if (!month)
            return ctx.fail(QStringLiteral("mese non valido per --%1: %2 (forma mm/aaaa)")
                                .arg(option, parser.value(option)));
        (option == QLatin1String("from") ? criteria.fromMonth : criteria.toMonth) = *month;
    }
    // Compares the merged values, so a lone --from that lies after the default last month is
    // caught as well. Equal months pass and give a period of one month.
    if (criteria.fromMonth > criteria.toMonth)
        return ctx.fail(
            QStringLiteral("l'ultimo mese (%1) viene prima del primo (%2)")
                .arg(trend::monthLabel(criteria.toMonth), trend::monthLabel(criteria.fromMonth)));
    const bool svg = parser.isSet(QStringLiteral("svg"));
    const bool png = parser.isSet(QStringLiteral("png"));
    if (svg && png)
        return ctx.fail(QStringLiteral("--svg e --png non vanno insieme"));
    const bool unusualOnly = parser.isSet(QStringLiteral("unusual"));
    if ((svg || png) && (unusualOnly || parser.isSet(QStringLiteral("json"))))
        return ctx.fail(QStringLiteral("--svg e --png non vanno con --unusual o --json"));
    // --compare may still be joined with --json, which is why json is not in this test.
    if (compare && (unusualOnly || svg || png))
        return ctx.fail(QStringLiteral("--compare non va con --unusual, --svg o --png"));
    criteria.tipo = parser.value(QStringLiteral("tipo"));
    criteria.esecutore = parser.value(QStringLiteral("esecutore"));
    criteria.intestatario = parser.value(QStringLiteral("intestatario"));
    criteria.paidOnly = parser.isSet(QStringLiteral("pagate"));
    // The list of unusual bills and the picture ask for the unusual amounts to be worked out; the
    // comparison, the JSON lines and the text table do not use t.unusual.
    criteria.withUnusual = unusualOnly || svg || png;

    {
        // A missing archive is an error, as for every listing of the tool.
        Archive archive(ctx.folder, Archive::Mode::ReadOnly);
        // This archive object is opened only as a test and is gone at the end of the block;
        // trend::compute() gets the folder, not the object.
        if (!archive.open())
            return ctx.fail(cli::unreadableArchive(archive));
    }
    if (compare) {
        // Whole years, as the window compares them.
        criteria.fromMonth = criteria.fromMonth / 12 * 12;
        // Whole-number division drops the month: a start of 24290 (March 2024) becomes 24288,
        // January, and an end of 24290 becomes 24288 + 11 = 24299, December 2024. This comes after
        // the order check, and widening both ends keeps their order.
        criteria.toMonth = criteria.toMonth / 12 * 12 + 11;
    }
    const trend::Table t = trend::compute(ctx.folder, criteria, today.year());
    if (!t.ok)
        return ctx.fail(cli::unreadableArchive(t.error));
    if (unusualOnly)
        return listUnusual(ctx, t, parser.isSet(QStringLiteral("json")));
    if (compare) {
        printComparison(ctx, t, parser.isSet(QStringLiteral("json")));
        // The status comes from the number of cards counted, not from the rows printed, since the
        // headings appear even when no card falls in the period.
        return cli::listingStatus(qsizetype(t.total().cards));
    }

    if (svg || png) {
        const QString file = parser.value(QString::fromLatin1(svg ? "svg" : "png"));
        QString error;
        const charts::Charts *c = nullptr;
        // Drawing needs a QGuiApplication, which a plain core application is not. inherits() asks
        // by class name, so no QtGui header is needed here. When the test fails c stays null, and
        // the error text set here is the one reported below.
        if (!QCoreApplication::instance()->inherits("QGuiApplication"))
            error = QStringLiteral("il modulo dei grafici non \u00e8 stato caricato");
        else
            c = charts::load(&error);
        // The picture is drawn into a file of its own kind first and then written where the
        // user asked as the export writes: a FIFO, a device or "-" is written into, never
        // replaced, and a regular file only when the picture is whole.
        const QTemporaryDir drawn;
        // The ending of this name is the only thing that tells writeImage() which kind of picture
        // is wanted. The folder and the picture are deleted when drawn goes out of scope, so the
        // bytes are read back within this block.
        const QString picture =
            drawn.filePath(svg ? QStringLiteral("grafico.svg") : QStringLiteral("grafico.png"));
        if (!drawn.isValid())
            error = QStringLiteral("impossibile creare una cartella temporanea");
        // Holds a value only while each step so far has succeeded. Drawing, reading back and
        // writing each leave their reason in error, so the single test at the end covers them.
        std::optional<QByteArray> bytes;
        if (c && drawn.isValid() && c->writeImage(trend::chartData(t, by), picture, &error)) {
            bytes = fileio::readFile(picture, std::numeric_limits<qint64>::max());
            if (!bytes)
                error = fileio::errorText();
        }
        if (bytes) {
            safefile::Destination dest(file);
            if (!dest.writeAll(*bytes)) {
                error = dest.errorString();
                // Emptying bytes sends a failed write down the same path as a failed drawing.
                bytes.reset();
            }
        }
        if (!bytes)
            return ctx.fail(QStringLiteral("impossibile scrivere il grafico in %1: %2")
                                .arg(file, error));
        return cli::listingStatus(qsizetype(t.total().cards));
    }

    if (parser.isSet(QStringLiteral("json"))) {
        // Each line is one period and type pair as trend::rows() gives them; no totals are written
        // in this form, so a reader has to add them up.
        for (const trend::Row &r : trend::rows(t, by)) {
            const QJsonObject o{{QStringLiteral("periodo"), r.period},
                                {QStringLiteral("tipo"), t.types[r.type]},
                                {QStringLiteral("importo"), unusual::amountText(r.cell.sum)},
                                {QStringLiteral("schede"), double(r.cell.cards)}};
            ctx.out << QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)) << "\n";
        }
    } else {
        printTable(ctx, t, by);
    }
    // The table or the JSON lines are already out at this point. Adding very large amounts can
    // overflow a double to infinity, and the run then ends as failed although its rows were
    // printed.
    if (!std::isfinite(t.total().sum))
        return ctx.fail(QStringLiteral("il totale non è rappresentabile: gli importi delle schede "
                                       "sommati superano ogni numero (vedere check)"));
    return cli::listingStatus(qsizetype(t.total().cards));
}

// The table carries positions and figures of the unusual bills but not the cards' fields, so the
// archive is opened again and each card is read by its position.
int Trend::listUnusual(cli::Context &ctx, const trend::Table &t, bool json) {
    Archive archive(ctx.folder, Archive::Mode::ReadOnly);
    if (!archive.open())
        return ctx.fail(cli::unreadableArchive(archive));
    for (const trend::Marked &m : t.unusual) {
        const unusual::Finding &f = m.finding;
        const auto card = archive.readCard(f.position);
        // A card that cannot be read ends the listing with an error; the lines written before it
        // stay on the output.
        if (!card)
            return ctx.fail(cli::unreadableArchive(archive));
        if (json) {
            const QJsonObject o{
                {QStringLiteral("position"), double(f.position)},
                {QStringLiteral("fields"), cli::fieldsJson(*card)},
                {QStringLiteral("riferimento"), unusual::amountText(f.reference)},
                {QStringLiteral("posizione_riferimento"), double(f.referencePosition)}};
            ctx.out << QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)) << "\n";
        } else {
            // The form of arg() that takes several strings fills the places in one pass, so a "%1"
            // inside a card's own text is not taken for a place. It accepts strings only, hence
            // QString::number(). types.value() gives an empty text for an index outside the list.
            ctx.out << QStringLiteral("scheda %1  %2  %3  %4  \u20ac %5  abituale \u20ac %6 "
                                      "(scheda %7 del %8)\n")
                           .arg(QString::number(f.position), datetext::write(f.due),
                                (*card)[Field::Intestatario].trimmed(), t.types.value(m.type),
                                unusual::amountText(f.amount), unusual::amountText(f.reference),
                                QString::number(f.referencePosition),
                                datetext::write(f.referenceDue));
        }
    }
    // Counts the unusual bills, so a period full of ordinary ones ends with listingStatus(0).
    return cli::listingStatus(qsizetype(t.unusual.size()));
}

const cli::Registration<Trend> registration;

} // namespace
