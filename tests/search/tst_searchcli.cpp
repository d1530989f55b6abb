// cartuvia-cli index and search --testo, as a script runs them.
#include "CliRun.h"
#include "TestSupport.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

// A single test runs the program several times over one folder, and the runs build on each other:
// the first fills the index that the later ones search and bring up to date, so their order
// matters.
class TestSearchCli : public QObject {
    Q_OBJECT

private slots:
    void indexAndSearch() {
        TempProgramFolder folder;
        QDir().mkpath(folder.file(QStringLiteral("Documenti_Allegati")));
        folder.write(QStringLiteral("Documenti_Allegati/avviso.txt"),
                     "Avviso: nella prossima bolletta il conguaglio delle spese del tetto.");
        folder.write(QStringLiteral("Documenti_Allegati/lettera.txt"), "Nessuna novità.");
        TScheda a = cardWith({{Field::Intestatario, QStringLiteral("Rossi")},
                              {Field::File01, QStringLiteral("avviso.txt")}});
        TScheda b = cardWith({{Field::Intestatario, QStringLiteral("Bianchi")},
                              {Field::File01, QStringLiteral("lettera.txt")},
                              {Field::Note, QStringLiteral("conguaglio luce")}});
        // The order given here sets the positions: a becomes card 1 and b card 2, which is how the
        // JSON lines are told apart below.
        writeCards(folder.path(), {a, b});
        const QStringList base{QStringLiteral("--folder"), folder.path()};

        // Progress belongs on standard error, so that a script reading standard output gets
        // nothing from this command.
        CliRun r = runCli(base + QStringList{QStringLiteral("index")});
        QCOMPARE(r.status, 0);
        QVERIFY2(r.err.contains(QStringLiteral("Indicizzazione: 2 di 2 documenti\n")),
                 qPrintable(r.err));
        QVERIFY(r.out.isEmpty());

        // The upper-case word must find the lower-case one in two places: card 1 through its
        // attached document, card 2 through its Note. Hence two lines.
        r = runCli(base + QStringList{QStringLiteral("search"), QStringLiteral("--testo"),
                                      QStringLiteral("CONGUAGLIO"), QStringLiteral("--json")});
        QCOMPARE(r.status, 0);
        const QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 2);
        QJsonObject first, second;
        for (const QString &line : lines) {
            // Each line is a JSON object of its own. Sorting them by position keeps the test
            // independent of the order in which they are printed.
            const QJsonObject o = QJsonDocument::fromJson(line.toUtf8()).object();
            (o.value(QStringLiteral("position")).toInt() == 1 ? first : second) = o;
        }
        const QJsonObject m = first.value(QStringLiteral("matches")).toArray().at(0).toObject();
        QCOMPARE(m.value(QStringLiteral("file")).toString(),
                 QStringLiteral("Documenti_Allegati/avviso.txt"));
        QCOMPARE(m.value(QStringLiteral("page")).toInt(), 0);
        QVERIFY2(m.value(QStringLiteral("snippet"))
                     .toString()
                     .contains(QStringLiteral("il \u00abconguaglio\u00bb delle spese")),
                 qPrintable(m.value(QStringLiteral("snippet")).toString()));
        // A match inside the card names a field where a match in a document names a file.
        const QJsonObject n = second.value(QStringLiteral("matches")).toArray().at(0).toObject();
        QCOMPARE(n.value(QStringLiteral("field")).toString(), QStringLiteral("Note"));
        QCOMPARE(n.value(QStringLiteral("snippet")).toString(),
                 QStringLiteral("\u00abconguaglio\u00bb luce"));

        // With another filter; the search brings a changed document in first.
        folder.write(QStringLiteral("Documenti_Allegati/lettera.txt"), "Rimborso del deposito.");
        // The holder filter and the words must both hold, and "deposit" is enough to reach
        // "deposito".
        r = runCli(base + QStringList{QStringLiteral("search"), QStringLiteral("--intestatario"),
                                      QStringLiteral("bianchi"), QStringLiteral("--testo"),
                                      QStringLiteral("rimborso deposit")});
        QCOMPARE(r.status, 0);
        QCOMPARE(r.out.split(u'\n').value(1),
                 QStringLiteral("    Documenti_Allegati/lettera.txt: \u00abRimborso\u00bb del "
                                "deposito."));
        // Card 1 passes the holder filter but has no "rimborso", so nothing is left: status 1 and
        // no output, where a search with results ends with 0.
        r = runCli(base + QStringList{QStringLiteral("search"), QStringLiteral("--intestatario"),
                                      QStringLiteral("rossi"), QStringLiteral("--testo"),
                                      QStringLiteral("rimborso")});
        QCOMPARE(r.status, 1);
        QVERIFY(r.out.isEmpty());

        // Nothing has changed since the last search, yet a rebuild goes through both documents
        // again.
        r = runCli(base + QStringList{QStringLiteral("index"), QStringLiteral("--rebuild")});
        QCOMPARE(r.status, 0);
        QVERIFY(r.err.contains(QStringLiteral("Indicizzazione: 2 di 2 documenti")));
    }
};

QTEST_GUILESS_MAIN(TestSearchCli)
#include "tst_searchcli.moc"
