// cartuvia-bench-duplicates N [REPEATS]
// The check that Salva runs on a new card (is the same bill stored already?) over an archive
// of N generated cards, against the raw sequential read of the same file: a card whose account
// no stored card has, a card repeating the middle card, and the same check over an archive in
// which every card has that one account (nothing can be passed over on the account). Also the
// series finder's pass, the pass that hands every card on and keeps the expected bills (the
// calendar file and the reminder), and the grouping of repeated cards that `check` does. Prints
// the median of each in milliseconds.
#include "Generator.h"

#include "archive/Archive.h"
#include "archive/Duplicates.h"
#include "calendar/Series.h"

#include "Timing.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <fcntl.h>
#include <functional>
#include <unistd.h>
#include <vector>

namespace {

using bench::medianMs;

volatile quint64 g_sink;

double rawRead(const QString &folder, int repeats) {
    return bench::rawReadMs(QFile::encodeName(folder + QLatin1String(Archive::kFileName)), repeats);
}

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    QTextStream out(stdout), err(stderr);
    const QStringList args = app.arguments().mid(1);
    bool ok = false;
    const qint64 n = args.isEmpty() ? 0 : args.at(0).toLongLong(&ok);
    if (!ok || n < 1) {
        err << "usage: cartuvia-bench-duplicates N [REPEATS]\n";
        return 2;
    }
    const int repeats = args.size() > 1 ? std::max(1, args.at(1).toInt()) : 9;
    const QDate today(2026, 12, 15);
    const int year = today.year();

    QTemporaryDir dir;
    const QString plain = dir.path() + QStringLiteral("/plain/");
    const QString sameAccount = dir.path() + QStringLiteral("/same/");
    QString error;
    if (!QDir().mkpath(plain) || !QDir().mkpath(sameAccount) ||
        !genarchive::write(plain, n, today, &error)) {
        err << "cartuvia-bench-duplicates: " << error << "\n";
        return 1;
    }
    const TScheda middle = genarchive::card(n / 2, today);
    {
        QFile f(sameAccount + QLatin1String(Archive::kFileName));
        if (!f.open(QIODevice::WriteOnly)) {
            err << "cartuvia-bench-duplicates: " << f.errorString() << "\n";
            return 1;
        }
        QByteArray record(kRecordSize, '\0');
        for (qint64 i = 0; i < n; ++i) {
            TScheda c = genarchive::card(i, today);
            c[Field::Conto] = middle[Field::Conto];
            record.fill('\0');
            c.encode(record.data());
            f.write(record);
        }
    }
    TScheda absent = middle;
    absent[Field::Conto] = QStringLiteral("999999999999");

    bool failed = false;
    auto check = [&](const QString &folder, const TScheda &card, bool shouldFind) {
        return medianMs(repeats, [&] {
            const auto found = duplicates::findStored(folder, card, year);
            failed |= !found.ok || found.position.has_value() != shouldFind;
        });
    };
    rawRead(plain, 2); // warm the page cache
    rawRead(sameAccount, 2);
    const double raw = rawRead(plain, repeats);
    const double rawSame = rawRead(sameAccount, repeats);
    const double absentMs = check(plain, absent, false);
    const double presentMs = check(plain, middle, true);
    const double sameMs = check(sameAccount, middle, true);
    const double seriesMs = medianMs(repeats, [&] {
        const series::Scan scan = series::scanArchive(plain, year);
        failed |= !scan.ok;
        g_sink = scan.series.size();
    });
    // The calendar file and the reminder read every card anyway and find the series on the way.
    qint64 seen = 0;
    size_t expected = 0;
    const double withCardsMs = medianMs(repeats, [&] {
        seen = 0;
        const series::Scan scan =
            series::scanExpected(plain, true, today, [&](const char *, qint64) { ++seen; });
        failed |= !scan.ok || seen != n;
        expected = scan.series.size();
    });
    const double groupsMs = medianMs(repeats, [&] {
        Archive a(plain, Archive::Mode::ReadOnly);
        duplicates::GroupFinder groups(year);
        failed |= !a.open() || !a.forEach([&](const char *record, qint64 position) {
            groups.add(record, position);
            return true;
        });
        g_sink = groups.groups().size();
    });
    if (failed) {
        err << "cartuvia-bench-duplicates: a check failed or gave the wrong answer\n";
        return 1;
    }
    out << "cards " << n << "\n";
    out << "raw_read_ms " << raw << "\n";
    out << "duplicate_check_absent_ms " << absentMs << "\n";
    out << "duplicate_check_present_ms " << presentMs << "\n";
    out << "raw_read_same_account_ms " << rawSame << "\n";
    out << "duplicate_check_same_account_ms " << sameMs << "\n";
    out << "series_scan_ms " << seriesMs << "\n";
    out << "series_expected_pass_ms " << withCardsMs << "\n";
    out << "series_expected_bills " << expected << "\n";
    out << "duplicate_groups_ms " << groupsMs << "\n";
    return 0;
}
