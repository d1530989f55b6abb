// cartuvia-genarchive N OUTFOLDER [--today dd/mm/yyyy]
// cartuvia-genarchive --household MONTHS OUTFOLDER [--today dd/mm/yyyy]
// Writes a deterministic archive of N cards as OUTFOLDER/Bollette.pro. The due dates lie
// within five years of the reference day (today unless given), so the same N and the same
// day always give the same bytes.
#include "Generator.h"

#include "archive/Archive.h"
#include "archive/DateText.h"

#include <QCoreApplication>
#include <QDir>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QTextStream err(stderr);
    QDate today = QDate::currentDate();
    const qsizetype t = args.indexOf(QStringLiteral("--today"));
    if (t >= 0 && t + 1 < args.size()) {
        const auto d = datetext::parse(args.at(t + 1), today.year());
        if (!d) {
            err << "cartuvia-genarchive: --today wants dd/mm/yyyy\n";
            return 2;
        }
        today = *d;
        args.remove(t, 2);
    }
    const bool household = args.removeAll(QStringLiteral("--household")) > 0;
    bool ok = false;
    const qint64 n = args.size() == 2 ? args.at(0).toLongLong(&ok) : 0;
    if (!ok || n < 0) {
        err << "usage: cartuvia-genarchive [--household] N OUTFOLDER [--today dd/mm/yyyy]\n";
        return 2;
    }
    if (!QDir().mkpath(args.at(1))) {
        err << "cartuvia-genarchive: cannot create " << args.at(1) << "\n";
        return 2;
    }
    QString error;
    if (household) {
        // A few hundred cards: appended one by one, as the program stores them.
        Archive archive(args.at(1));
        if (!archive.open()) {
            err << "cartuvia-genarchive: " << archive.errorString() << "\n";
            return 1;
        }
        for (const TScheda &c : genarchive::household(today, int(n)))
            if (!archive.append(c)) {
                err << "cartuvia-genarchive: " << archive.errorString() << "\n";
                return 1;
            }
        return 0;
    }
    if (!genarchive::write(args.at(1), n, today, &error)) {
        err << "cartuvia-genarchive: " << error << "\n";
        return 1;
    }
    return 0;
}
