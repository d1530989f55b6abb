// cartuvia-cli expected (the bills expected from the archive's series) and the groups of
// repeated bills that check reports, run as a script runs them.
#include "CliRun.h"
#include "SeriesCards.h"
#include "TestSupport.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

// Each test runs the command-line tool on a folder of cards and compares its exit status and
// output. initTestCase fills the shared folder once, and the tests on expected bills then only
// pass it to the tool, so their positions and dates all refer to those six cards. The check test
// writes folders of its own.
class TestExpectedCli : public QObject {
    Q_OBJECT

    TempProgramFolder folder;

private slots:
    // The two series are interleaved so that the positions prove the grouping: telephone cards
    // land at 1, 3, 5 and water cards at 2, 4, 6, counted from 1 in the order written.
    void initTestCase() {
        // The last card of each series spells it otherwise: the groups are shown as most of
        // their cards write them.
        writeCards(folder.path(), {seriesCard("Rossi Mario", "Telefono", "16/12/2025", "30,00"),
                                   seriesCard("Acque Spa", "Acqua", "10/10/2025", "41,00"),
                                   seriesCard("Rossi Mario", "Telefono", "15/01/2026", "32,00"),
                                   seriesCard("Acque Spa", "Acqua", "12/12/2025", "45,00"),
                                   seriesCard("ROSSI MARIO", "telefono", "14/02/2026", "31,00"),
                                   seriesCard("Acque Spa", "acqua", "09/02/2026", "43,50")});
    }

    void lines_data() {
        QTest::addColumn<QString>("today");
        QTest::addColumn<QString>("out");
        QTest::addColumn<int>("status");
        // Rows come out by expected date. The water estimate of 43,50 rules out a plain average,
        // since 41,00, 45,00 and 43,50 would give 43,17.
        QTest::newRow("both expected")
            << "01/03/2026"
            << "Rossi Mario  Telefono  attesa il 14/03/2026  stima € 31,00  schede 1, 3, 5\n"
               "Acque Spa  Acqua  attesa il 09/04/2026  stima € 43,50  schede 2, 4, 6\n"
            << 0;
        // From 15/01/2026 the telephone bill is 58 days ahead and still listed, while the water
        // bill of 09/04/2026 is 84 days ahead.
        QTest::newRow("the water bill not yet within 60 days")
            << "15/01/2026"
            << "Rossi Mario  Telefono  attesa il 14/03/2026  stima € 31,00  schede 1, 3, 5\n"
            << 0;
        // A late bill isn't dropped at once: water is 5 days past its date and stays, telephone is
        // 31 days past and goes.
        QTest::newRow("the telephone series has ended") << "14/04/2026"
                                                        << "Acque Spa  Acqua  attesa il 09/04/2026 "
                                                           " stima € 43,50  schede 2, 4, 6\n"
                                                        << 0;
        // An empty result has its own status, 1, with nothing on either output; failures give 2.
        QTest::newRow("nothing expected, exit 1") << "01/12/2026"
                                                  << "" << 1;
    }
    void lines() {
        QFETCH(QString, today);
        QFETCH(QString, out);
        QFETCH(int, status);
        const CliRun r = runCli({"--folder", folder.path(), "expected", "--today", today});
        QCOMPARE(r.out, out);
        QCOMPARE(r.err, QString());
        QCOMPARE(r.status, status);
    }

    void json() {
        const CliRun r =
            runCli({"--folder", folder.path(), "expected", "--today", "01/03/2026", "--json"});
        QCOMPARE(r.status, 0);
        const QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
        // A failed QCOMPARE leaves the test function, so lines[1] below is read only when it
        // exists. The output is one JSON object per line, not an array.
        QCOMPARE(lines.size(), 2);
        QJsonParseError error;
        const QJsonObject o = QJsonDocument::fromJson(lines[1].toUtf8(), &error).object();
        QCOMPARE(error.error, QJsonParseError::NoError);
        QCOMPARE(o.value("holder").toString(), QStringLiteral("Acque Spa"));
        QCOMPARE(o.value("type").toString(), QStringLiteral("Acqua"));
        QCOMPARE(o.value("expected").toString(), QStringLiteral("09/04/2026"));
        QCOMPARE(o.value("last").toString(), QStringLiteral("09/02/2026"));
        QCOMPARE(o.value("months").toInt(), 2);
        QCOMPARE(o.value("estimate").toDouble(), 43.5);
        QCOMPARE(o.value("positions").toVariant().toList(), (QVariantList{2, 4, 6}));
    }

    void errors_data() {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("impossible --today") << QStringList{"expected", "--today", "31/02/2026"};
        QTest::newRow("no archive") << QStringList{"--folder", "/nonexistent-cartuvia", "expected"};
    }
    void errors() {
        QFETCH(QStringList, args);
        // The bad date row needs a readable archive, so that only the date can fail; the other row
        // brings its own missing folder.
        if (args.first() == "expected")
            args = QStringList{"--folder", folder.path()} + args;
        const CliRun r = runCli(args);
        QCOMPARE(r.status, 2);
        QCOMPARE(r.out, QString());
        QVERIFY(r.err.startsWith(QStringLiteral("cartuvia-cli")));
    }

    // check names each group of cards that repeat one bill, by position, and exits with 1.
    void checkNamesRepeatedBills() {
        TempProgramFolder f;
        TScheda a = sampleCard(2);
        TScheda same = a;
        // Leading spaces, capitals and a different causale must not hide the repeat, so this card
        // at position 4 still pairs with card 1.
        same[Field::Intestatario] = QStringLiteral("  ") + a[Field::Intestatario].toUpper();
        same[Field::Causale] = QStringLiteral("dalla e-mail");
        TScheda otherAmount = a;
        // The amount is part of the match: this card, at position 3, joins no group.
        otherAmount[Field::Importo] = QStringLiteral("99,00");
        TScheda b = sampleCard(3);
        writeCards(f.path(), {a, b, otherAmount, same, b, sampleCard(4)});
        const CliRun r = runCli({"--folder", f.path(), "check"});
        QCOMPARE(r.status, 1);
        QCOMPARE(r.out, QStringLiteral("schede: 6\nframmento finale: 0 byte\n"
                                       "schede 1, 4: stesso conto corrente, importo, intestatario "
                                       "e data di scadenza\n"
                                       "schede 2, 5: stesso conto corrente, importo, intestatario "
                                       "e data di scadenza\n"));
        // Without the true repeats, the same holder and due date with another amount must pass as
        // status 0.
        TempProgramFolder sound;
        writeCards(sound.path(), {a, b, otherAmount});
        QCOMPARE(runCli({"--folder", sound.path(), "check"}).status, 0);
    }
};

QTEST_MAIN(TestExpectedCli)
#include "tst_expectedcli.moc"
