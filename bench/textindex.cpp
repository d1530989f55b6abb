// cartuvia-bench-textindex [CARDS] [REPEATS]
// The full-text index over a generated folder of CARDS cards (10,000 unless given), each with
// two attached documents of bill text, one page each: two pages a card, 20,000 in all. Times
// the rebuild of the index from nothing (text sources, no OCR), its update after one saved
// card, and a search by `cartuvia-cli search --testo` as a process started cold (module,
// index and archive opened anew each time), and gives the index's bytes per page. Prints one
// "name value" a line; the times are medians in milliseconds.
#include "Generator.h"
#include "Timing.h"

#include "base/Modules.h"
#include "archive/Archive.h"
#include "archive/ProgramFolder.h"
#include "search/TextIndex.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextStream>

namespace {

const char *const kWords[] = {
    "fornitura",      "energia",    "elettrica",  "consumi",   "periodo",     "fatturazione",
    "lettura",        "contatore",  "importo",    "totale",    "scadenza",    "pagamento",
    "domiciliazione", "bancaria",   "cliente",    "offerta",   "servizio",    "tariffa",
    "quota",          "fissa",      "potenza",    "impegnata", "oneri",       "sistema",
    "accise",         "imposte",    "iva",        "canone",    "televisione", "uso",
    "domestico",      "residente",  "bolletta",   "sintetica", "gentile",     "comunichiamo",
    "prossima",       "emissione",  "stimati",    "effettivi", "acqua",       "gas",
    "naturale",       "metri",      "cubi",       "smc",       "kwh",         "fascia",
    "mensile",        "bimestrale", "società",    "città",     "via",         "piazza",
    "numero",         "verde",      "assistenza", "reclami",   "modalità",    "rateizzazione",
    "deposito",       "cauzionale", "bonus"};
constexpr int kWordCount = int(sizeof(kWords) / sizeof(kWords[0]));

// About 1,500 characters of bill text with a few codes, the same for the same seed.
QByteArray pageText(quint32 seed, qint64 card, int page) {
    QRandomGenerator random(seed);
    QByteArray text = QByteArrayLiteral("Codice cliente ") + QByteArray::number(1000000 + card) +
                      QByteArrayLiteral(" POD IT001E") + QByteArray::number(10000000 + card * 7) +
                      QByteArrayLiteral(" fattura n. FT-") + QByteArray::number(card) + '/' +
                      QByteArray::number(page) + '\n';
    while (text.size() < 1500) {
        for (int w = 0; w < 12; ++w) {
            text += kWords[random.bounded(kWordCount)];
            text += ' ';
        }
        if (random.bounded(8) == 0)
            text += QByteArray::number(random.bounded(100000, 999999)) + ',' +
                    QByteArray::number(random.bounded(10, 99)) + ' ';
        text += '\n';
    }
    // One document in two hundred mentions the rare word the query looks for.
    if (card % 200 == 7 && page == 1)
        text += "addebito del conguaglio annuale\n";
    return text;
}

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    QTextStream out(stdout), err(stderr);
    const QStringList args = app.arguments().mid(1);
    const qint64 n = args.size() > 0 ? args.at(0).toLongLong() : 10000;
    const int repeats = args.size() > 1 ? std::max(1, args.at(1).toInt()) : 5;
    const QString cli = QCoreApplication::applicationDirPath() + QStringLiteral("/../cartuvia-cli");
    if (n < 1 || !QFileInfo(cli).isExecutable()) {
        err << "usage: cartuvia-bench-textindex [CARDS] [REPEATS] (beside a built cartuvia-cli)\n";
        return 2;
    }
    const QDate today(2026, 12, 15);
    QTemporaryDir dir, cache;
    qputenv("XDG_CACHE_HOME", cache.path().toUtf8());
    const QString folder = dir.path() + QStringLiteral("/");
    QDir().mkpath(folder + QStringLiteral("Documenti_Allegati"));
    {
        QFile archive(folder + QStringLiteral("Bollette.pro"));
        if (!archive.open(QIODevice::WriteOnly))
            return 1;
        QByteArray record(kRecordSize, '\0');
        for (qint64 i = 0; i < n; ++i) {
            TScheda card = genarchive::card(i, today);
            for (int page = 1; page <= 2; ++page) {
                const QString name = QStringLiteral("doc%1_%2.txt").arg(i).arg(page);
                card[page == 1 ? Field::File01 : Field::File02] = name;
                QFile doc(folder + QStringLiteral("Documenti_Allegati/") + name);
                if (!doc.open(QIODevice::WriteOnly) ||
                    doc.write(pageText(quint32(i * 2 + page), i, page)) < 0)
                    return 1;
            }
            card[Field::File03].clear();
            card.encode(record.data());
            archive.write(record);
        }
    }
    programfolder::setPath(folder);
    modules::setFolder(QCoreApplication::applicationDirPath() + QStringLiteral("/.."));
    search::TextIndex index(folder);

    // The rebuild, from nothing.
    const double rebuild = bench::medianMs(std::max(1, repeats / 2), [&] {
        const search::UpdateResult r = index.rebuild(search::TextIndex::Scope::TextOnly);
        if (!r.ok)
            err << "rebuild: " << r.error << "\n";
    });
    index.close();
    const qint64 bytes =
        QFileInfo(index.path()).size() + QFileInfo(index.path() + QStringLiteral("-wal")).size();

    // One saved card: its record rewritten, the index brought up to date.
    qint64 which = 0;
    const double saved = bench::medianMs(repeats, [&] {
        {
            Archive archive(folder);
            archive.open();
            const qint64 position = 1 + which % n;
            TScheda card = *archive.readCard(position);
            card[Field::Note] = QStringLiteral("nota cambiata %1").arg(which++);
            archive.rewrite(position, card);
        }
        index.update(search::TextIndex::Scope::TextOnly);
    });

    // Nothing changed: what every search pays to know it.
    const double unchanged =
        bench::medianMs(repeats, [&] { index.update(search::TextIndex::Scope::TextOnly); });

    // The search as a script runs it.
    qint64 lines = 0;
    const double query = bench::medianMs(repeats, [&] {
        QProcess p;
        p.start(cli, {QStringLiteral("--folder"), folder, QStringLiteral("search"),
                      QStringLiteral("--testo"), QStringLiteral("conguaglio")});
        p.waitForFinished(60000);
        lines = p.readAllStandardOutput().count('\n');
    });
    qint64 codeLines = 0;
    const double codeQuery = bench::medianMs(repeats, [&] {
        QProcess p;
        p.start(cli,
                {QStringLiteral("--folder"), folder, QStringLiteral("search"),
                 QStringLiteral("--testo"), QStringLiteral("E10004"), QStringLiteral("--json")});
        p.waitForFinished(60000);
        codeLines = p.readAllStandardOutput().count('\n');
    });
    out << "cards " << n << "\n";
    out << "pages " << n * 2 << "\n";
    out << "rebuild_ms " << rebuild << "\n";
    out << "index_bytes " << bytes << "\n";
    out << "bytes_per_page " << double(bytes) / double(n * 2) << "\n";
    out << "update_one_card_ms " << saved << "\n";
    out << "update_unchanged_ms " << unchanged << "\n";
    out << "query_cold_ms " << query << "\n";
    out << "query_lines " << lines << "\n";
    out << "code_query_cold_ms " << codeQuery << "\n";
    out << "code_query_lines " << codeLines << "\n";
    return 0;
}
