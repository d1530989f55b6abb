// cartuvia-bench-tsv FOLDER
// Writes the cards of an archive as tab-separated UTF-8 lines for loading into sqlite3, the
// database a user might pick instead. Besides the 25 trimmed fields it adds what a database
// user would store: the dates in ISO form and the amount as a number.
#include "archive/Amount.h"
#include "archive/Archive.h"
#include "archive/DateText.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

namespace {

QString iso(const QString &date)
{
    const auto d = datetext::parse(date, 2000);
    return d ? d->toString(Qt::ISODate) : QString();
}

QString clean(QString s) { return s.replace(u'\t', u' ').replace(u'\n', u' ').replace(u'\r', u' '); }

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream err(stderr);
    if (argc != 2) {
        err << "usage: cartuvia-bench-tsv FOLDER\n";
        return 2;
    }
    QFile out;
    if (!out.open(stdout, QIODevice::WriteOnly))
        return 1;
    QTextStream ts(&out);
    ts.setEncoding(QStringConverter::Utf8);
    Archive a(QString::fromLocal8Bit(argv[1]), Archive::Mode::ReadOnly);
    const bool ok = a.open() && a.forEach([&](const char *record, qint64 position) {
        const TScheda c = TScheda::decode(record);
        ts << position;
        for (const QString &f : c.fields)
            ts << '\t' << clean(f);
        ts << '\t' << iso(c[Field::DataSca]) << '\t' << iso(c[Field::DataPag]) << '\t'
           << amount::read(c[Field::Importo]).value_or(0) << '\n';
        return true;
    });
    if (!ok) {
        err << "cartuvia-bench-tsv: " << a.errorString() << "\n";
        return 1;
    }
    return 0;
}
