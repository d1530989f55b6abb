// cartuvia-bench-trend N [REPEATS]
// The spending trend over an archive of N generated cards, against the due list over the same
// archive and the raw sequential read of the file: the chart's sums (the last 24 months, every
// type), the same with every card's amount judged (what the window and `trend --unusual` do),
// and the checks Salva makes on a new card before it stores it (the duplicate and the unusual
// amount, in one pass). Prints the median of each in milliseconds, one "name value" a line.
#include "Generator.h"

#include "archive/Archive.h"
#include "archive/Duplicates.h"
#include "archive/ProgramFolder.h"
#include "lists/Listing.h"
#include "trend/Trend.h"
#include "trend/Unusual.h"

#include "Timing.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

namespace {
volatile qint64 g_sink;
}

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    QTextStream out(stdout), err(stderr);
    const QStringList args = app.arguments().mid(1);
    bool ok = false;
    const qint64 n = args.isEmpty() ? 0 : args.at(0).toLongLong(&ok);
    if (!ok || n < 1) {
        err << "usage: cartuvia-bench-trend N [REPEATS]\n";
        return 2;
    }
    const int repeats = args.size() > 1 ? std::max(1, args.at(1).toInt()) : 7;
    const QDate today(2026, 12, 15);

    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/");
    QString error;
    if (!genarchive::write(folder, n, today, &error)) {
        err << "cartuvia-bench-trend: " << error << "\n";
        return 1;
    }
    programfolder::setPath(folder);

    const double raw = bench::rawReadMs(QFile::encodeName(folder + QLatin1String(Archive::kFileName)),
                                        repeats);
    const double due = bench::medianMs(repeats, [&] {
        g_sink = qint64(lists::deadlineLines(lists::Deadline::Due, today, true).lines.size());
    });
    trend::Criteria sums = trend::lastMonths(today, 24);
    const double chart = bench::medianMs(repeats, [&] {
        g_sink = trend::compute(folder, sums, today.year()).total().cards;
    });
    trend::Criteria judged = sums;
    judged.withUnusual = true;
    const double withUnusual = bench::medianMs(repeats, [&] {
        g_sink = qint64(trend::compute(folder, judged, today.year()).unusual.size());
    });
    // A new card of the middle card's bill: the same holder and type (its group is judged) and
    // another amount (so no card repeats it, and the whole archive is looked through).
    TScheda card = genarchive::card(n / 2, today);
    card[Field::Importo] = QStringLiteral("12345,67");
    const double save = bench::medianMs(repeats, [&] {
        const auto check = unusual::beforeSave(folder, card, std::nullopt, true, today.year());
        g_sink = check.duplicate.value_or(0) + (check.unusual ? 1 : 0);
    });
    const double duplicateOnly = bench::medianMs(repeats, [&] {
        g_sink = duplicates::findStored(folder, card, today.year()).position.value_or(0);
    });

    out << "cards " << n << "\n"
        << "raw_read_ms " << raw << "\n"
        << "due_list_ms " << due << "\n"
        << "chart_sums_ms " << chart << "\n"
        << "chart_sums_judged_ms " << withUnusual << "\n"
        << "save_checks_ms " << save << "\n"
        << "duplicate_check_ms " << duplicateOnly << "\n";
    return 0;
}
