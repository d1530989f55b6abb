/*
 * Checks the list logic from single cards up to whole archives: how a card becomes a line, how
 * lines are ordered, which cards a deadline or a search picks, and how repeated find-next calls
 * walk a list. Cards are built in memory by card(), turned into stored bytes by record() where the
 * tested function reads a record, and written to a temporary folder for the listing tests. Those
 * tests pass no path to listDeadlines or search, so a TempProgramFolder must be alive before
 * either is called. The large-archive test rebuilds the expected list from the single-card
 * functions and compares entry by entry.
 */
#include "TestSupport.h"
#include "archive/Cp1252.h"
#include "archive/ProgramFolder.h"
#include "archive/Text.h"
#include "lists/CardLine.h"
#include "lists/FindNext.h"
#include "lists/Listing.h"

#include <QtTest>

// Lets a whole card be a QTest column in selection_data. It has to stand at global scope, before
// the first addColumn or QFETCH that uses the type.
Q_DECLARE_METATYPE(TScheda)

using namespace lists;

namespace {

// The last three texts are the same on each card, so two lines differ only through the arguments,
// and equal arguments give equal lines.
TScheda card(const QString &tipo, const QString &sca, const QString &preavviso,
             const QString &pagato, const QString &importo = QStringLiteral("10,00")) {
    TScheda c;
    c[Field::TipoBolletta] = tipo;
    c[Field::Importo] = importo;
    c[Field::DataSca] = sca;
    c[Field::Preavviso] = preavviso;
    c[Field::Pagato] = pagato;
    c[Field::Causale] = QStringLiteral("Causale");
    c[Field::Intestatario] = QStringLiteral("Intestatario");
    c[Field::Esecutore] = QStringLiteral("Esecutore");
    return c;
}

// Gives the card in its stored form. The buffer has exactly kRecordSize bytes before encode writes
// into it, and the returned array owns them: a constData() pointer taken from an unnamed result is
// good only until the end of that expression.
QByteArray record(const TScheda &c) {
    QByteArray r(kRecordSize, '\0');
    c.encode(r.data());
    return r;
}

QString d(const QDate &date) {
    return date.toString(QStringLiteral("dd/MM/yyyy"));
}

} // namespace

// Qt Test runs each private slot as a test, and a slot whose name ends in _data supplies the rows
// for the slot without that ending.
class TestListCore : public QObject {
    Q_OBJECT

private slots:
    void cardLinePiecesAndWidths() {
        TScheda c;
        c[Field::TipoBolletta] = QStringLiteral("  Energia elettrica per la casa al mare ");
        c[Field::Importo] = QStringLiteral("1234,50");
        c[Field::DataSca] = QStringLiteral("05/03/2024");
        c[Field::Causale] = QStringLiteral("Bimestre");
        c[Field::Intestatario] = QStringLiteral("Enel Servizio Elettrico Nazionale S.p.A. Roma");
        c[Field::Esecutore] = QStringLiteral(" Mario Rossi detto il Grande Pagatore di Bollette ");
        const QString line = cardLine(c);
        // Texts are trimmed first and cut afterwards: without its two leading blanks the type
        // fills all 25 columns, and the cut falls just after "la ".
        QCOMPARE(line.left(25), QStringLiteral("Energia elettrica per la "));
        QCOMPARE(line.mid(25, 4), QStringLiteral("  \u20AC "));
        // A short text is padded with blanks to its column width, here 7 characters to 12, so that
        // the next piece starts at a fixed offset.
        QCOMPARE(line.mid(29, 12), QStringLiteral("1234,50     "));
        QCOMPARE(line.mid(41, 8), QStringLiteral("  Scad. "));
        QCOMPARE(line.mid(49, 10), QStringLiteral("05/03/2024"));
        QCOMPARE(line.mid(59, 2), QStringLiteral("  "));
        QCOMPARE(line.mid(61, 30), QStringLiteral("Bimestre                      "));
        QCOMPARE(line.mid(91, 5), QStringLiteral("  A: "));
        QCOMPARE(line.mid(96, 30), QStringLiteral("Enel Servizio Elettrico Nazion"));
        QCOMPARE(line.mid(126, 5), QStringLiteral(" Da: "));
        // The payer is the last piece and is trimmed but neither cut nor padded. The widths before
        // it add up to 25+4+12+8+10+2+30+5+30+5 = 131.
        QCOMPARE(line.mid(131), QStringLiteral("Mario Rossi detto il Grande Pagatore di Bollette"));
        // Decoding straight from the record gives the same line.
        QCOMPARE(cardLine(record(c).constData()), line);
        // An empty card still takes 131 characters before the payer.
        QCOMPARE(cardLine(TScheda()).size(), kFixedWidth);
    }

    void listOrder_data() {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::newRow("type") << cardLine(card("Acqua", "", "", ""))
                              << cardLine(card("Gas", "", "", ""));
        // Amounts are compared as characters, not as numbers: '1' sorts before '9', so 10,00 comes
        // before 9,00.
        QTest::newRow("amount as text") << cardLine(card("Gas", "", "", "", "10,00"))
                                        << cardLine(card("Gas", "", "", "", "9,00"));
        QTest::newRow("a-z folded") << QStringLiteral("acqua") << QStringLiteral("BETA");
        // Shows the direction of the folding: z counts as Z (0x5A), which is below the underscore
        // (0x5F). Folding to small letters would give 0x7A and turn the order round.
        QTest::newRow("folded before underscore") << QStringLiteral("z") << QStringLiteral("_");
        QTest::newRow("accents by code unit") << QStringLiteral("Z") << QStringLiteral("\u00c0");
        QTest::newRow("shorter prefix") << QStringLiteral("Gas") << QStringLiteral("gas metano");
    }
    void listOrder() {
        QFETCH(QString, first);
        QFETCH(QString, second);
        // Entered in the wrong order, so a sort that does nothing fails the test.
        std::vector<ListEntry> e{{second, 2}, {first, 1}};
        sortEntries(e);
        QCOMPARE(e[0].line, first);
        // The reverse comparison must be false as well, since std::sort and its relatives need a
        // strict ordering.
        QVERIFY(!lineLess(second, first));
    }

    // The compact lists order Windows-1252 bytes: every pair of one-character differences,
    // over all 256 bytes (accents, the euro sign, the C1 holes, a-z against A-Z), and prefixes,
    // gives the order of the decoded lines.
    void lineBytesOrderIsLineOrder() {
        std::vector<QByteArray> lines;
        for (int b = 0; b < 256; ++b) {
            // The varying byte is followed by more text here and ends the line in the next one, so
            // both a difference inside a line and one at its end are compared.
            lines.push_back(QByteArray("Gas ") + char(b) + "x");
            lines.push_back(QByteArray("Gas metano ") + char(b));
        }
        lines.push_back("Gas");
        lines.push_back("GAS metano");
        // The blank after \x80 also ends the hex escape; a digit directly behind it would be read
        // as part of the number.
        lines.push_back(QByteArray("gas metano \x80 12345678901234567890"));
        for (const QByteArray &a : lines)
            for (const QByteArray &b : lines) {
                // Lengths are passed explicitly because byte 0 is among the tested values and
                // would cut a zero-terminated string short.
                const int bytes = compareLineBytes({a.constData(), size_t(a.size())},
                                                   {b.constData(), size_t(b.size())});
                const int text = text::compareFolded(cp1252::decode(a), cp1252::decode(b));
                // Only the signs have to agree. The two functions may return different magnitudes
                // for the same order.
                if ((bytes > 0) != (text > 0) || (bytes < 0) != (text < 0))
                    QFAIL(qPrintable(
                        QStringLiteral("%1 against %2: %3, lines %4")
                            .arg(QString::fromLatin1(a.toHex()), QString::fromLatin1(b.toHex()))
                            .arg(bytes)
                            .arg(text)));
            }
    }

    void equalLinesKeepFileOrder() {
        // The four Gas spellings are equal once folded, so only their positions can decide: 2, 4,
        // 7, 11, after Acqua at 9.
        std::vector<ListEntry> e{{"Gas", 2}, {"GAS", 4}, {"Acqua", 9}, {"gas", 7}, {"Gas", 11}};
        sortEntries(e);
        QList<qint64> positions;
        for (const ListEntry &x : e)
            positions << x.position;
        QCOMPARE(positions, (QList<qint64>{9, 2, 4, 7, 11}));
    }

    void selection_data() {
        const QDate today(2024, 6, 15);
        QTest::addColumn<QDate>("today");
        QTest::addColumn<TScheda>("c");
        QTest::addColumn<int>("due");
        QTest::addColumn<int>("overdue");
        // Verdicts travel as int, so the columns need no metatype for the enum and a failed
        // QCOMPARE prints the number.
        const int L = int(Verdict::Listed), N = int(Verdict::NotListed),
                  U = int(Verdict::Unreadable);
        QTest::newRow("due today, 0 notice") << today << card("a", d(today), "0", "No") << L << N;
        QTest::newRow("due yesterday")
            << today << card("a", d(today.addDays(-1)), "0", "No") << L << L;
        // Notice is counted back from the due date and the first day is included: 20/06 less 5
        // days is 15/06, today, so the card is listed. With 4 days it would start on 16/06.
        QTest::newRow("in 5 days, 5 notice")
            << today << card("a", d(today.addDays(5)), "5", "No") << L << N;
        QTest::newRow("in 5 days, 4 notice")
            << today << card("a", d(today.addDays(5)), "4", "No") << N << N;
        QTest::newRow("paid, overdue")
            << today << card("a", d(today.addDays(-30)), "0", "S\u00ec") << N << N;
        // Only the exact text "No" marks a card as unpaid. Any other spelling, such as "no" or an
        // empty flag, keeps it off both lists.
        QTest::newRow("paid flag lower case")
            << today << card("a", d(today.addDays(-30)), "0", "no") << N << N;
        QTest::newRow("paid flag empty")
            << today << card("a", d(today.addDays(-30)), "0", "") << N << N;
        QTest::newRow("bad due date") << today << card("a", "31/02/2024", "0", "No") << U << U;
        QTest::newRow("empty due date") << today << card("a", "", "0", "No") << U << U;
        // The overdue list does not need the notice, so a bad one makes the card unreadable for
        // the due list only; the due date, three days past, still decides the other.
        QTest::newRow("bad notice")
            << today << card("a", d(today.addDays(-3)), "x", "No") << U << L;
        // The paid flag is decided before the dates are looked at, so a paid card with an empty
        // date is left out instead of being reported as unreadable.
        QTest::newRow("paid with bad date is not reported")
            << today << card("a", "", "", "S\u00ec") << N << N;
    }
    void selection() {
        QFETCH(QDate, today);
        QFETCH(TScheda, c);
        QFETCH(int, due);
        QFETCH(int, overdue);
        const QByteArray r = record(c);
        QCOMPARE(int(select(Deadline::Due, r.constData(), today)), due);
        QCOMPARE(int(select(Deadline::Overdue, r.constData(), today)), overdue);
    }

    void searchMatching_data() {
        QTest::addColumn<int>("filter");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("match");
        QTest::newRow("folded") << 2 << "rossi"
                                << "De ROSSI Srl" << true;
        QTest::newRow("accent only itself") << 2 << "citt\u00e0"
                                            << "CITT\u00c0" << false;
        // The trailing blank is part of the text searched for. Trimming the filter would make this
        // row match.
        QTest::newRow("trailing blank needs a blank") << 2 << "rossi "
                                                      << "Rossi" << false;
        QTest::newRow("trailing blank inside") << 2 << "rossi "
                                               << "Rossi Mario" << true;
        QTest::newRow("date part") << 6 << "03/2024"
                                   << "15/03/2024" << true;
        QTest::newRow("blank only filter takes no part") << 2 << "   "
                                                         << "Verdi" << true;
        QTest::newRow("missing") << 9 << "luce"
                                 << "gas" << false;
        // Filters are compared with the stored Windows-1252 bytes.
        QTest::newRow("euro sign") << 1 << "\u20ac 5"
                                   << "\u20ac 5,00" << true;
        // Folding covers a-z against A-Z only. These two letters are different bytes in
        // Windows-1252, 0x9A and 0x8A, and stay different.
        QTest::newRow("code page letters are not folded") << 4 << "\u0161"
                                                          << "\u0160koda" << false;
        // A filter character without a Windows-1252 byte makes the match fail; it is neither
        // dropped nor replaced by a plain o.
        QTest::newRow("character the code page lacks") << 2 << "R\u0151ssi"
                                                       << "Rossi" << false;
        QTest::newRow("lower half of the code page") << 3 << "\u00e8 "
                                                     << "Caff\u00e8 Bar" << true;
    }
    void searchMatching() {
        QFETCH(int, filter);
        QFETCH(QString, text);
        QFETCH(QString, field);
        QFETCH(bool, match);
        TScheda c;
        // The filter number is an index into kFilterFields, so text and field always belong
        // together in a row.
        c[kFilterFields[filter]] = field;
        Filters f;
        f[filter] = text;
        QCOMPARE(matches(f, record(c).constData()), match);
        // A filter counts as required when something is left after trimming. Trimming decides only
        // this; the text that is compared keeps its blanks.
        QCOMPARE(requiredCount(f), text.trimmed().isEmpty() ? 0 : 1);
    }

    void searchJoinsFiltersWithAnd() {
        TScheda c;
        c[Field::Intestatario] = QStringLiteral("Rossi");
        c[Field::TipoBolletta] = QStringLiteral("Gas");
        Filters f;
        QVERIFY(matches(f, record(c).constData())); // all blank lists every card
        // Index 2 filters Intestatario and index 5 TipoBolletta. The holder matches throughout, so
        // the type filter alone decides the next two results.
        f[2] = QStringLiteral("rossi");
        f[5] = QStringLiteral("luce");
        QVERIFY(!matches(f, record(c).constData()));
        f[5] = QStringLiteral("GAS");
        QVERIFY(matches(f, record(c).constData()));
        f[9] = QStringLiteral(" "); // a blank-only filter does not let a failing card through
        f[0] = QStringLiteral("999");
        QVERIFY(!matches(f, record(c).constData()));
    }

    void findNextWalk() {
        const QStringList lines = {"Acqua 1", "Gas 1", "Luce 1", "Gas 2", "Luce 2"};
        auto at = [&](int i) { return lines[i]; };
        FindNext f;
        int sel = -1;
        // Feeds the returned row back in as the selection for the next call, as a list window
        // would. The expected rows below therefore depend on the order of the calls.
        auto press = [&](const QString &key) {
            const auto r = f.next(int(lines.size()), sel, key, at);
            sel = r.row;
            return r;
        };
        QCOMPARE(press("LUCE").row, 2);
        QCOMPARE(press("LUCE").row, 4);
        QCOMPARE(press("LUCE").row, 2); // wraps
        // The selection is on row 2 here. Going on from it would give row 3, so row 1 shows that
        // the new key restarted the walk.
        QCOMPARE(press("gas").row, 1);  // a new key starts from the top
        QCOMPARE(press("Gas").row, 3); // the same key in other capitals goes on
        QCOMPARE(press("acqua").row, 0);
        auto r = press("acqua"); // single match: the selection stays on it
        QCOMPARE(r.outcome, FindNext::Found);
        QCOMPARE(r.row, 0);
        r = press("nulla");
        QCOMPARE(r.outcome, FindNext::NotFound);
        // When nothing is found the row passed in comes back, so the selection does not move.
        QCOMPARE(r.row, 0);
        r = press(""); // an empty key matches nothing
        QCOMPARE(r.outcome, FindNext::NotFound);
        // The empty key matched nothing and is still remembered as the last text, unlike a key
        // tried on an empty list.
        QCOMPARE(f.lastText(), QString());
        // A capital accented letter does not match a small one.
        const QStringList acc = {"caff\u00e8"};
        FindNext g;
        QCOMPARE(g.next(1, -1, QStringLiteral("CAFF\u00c8"), [&](int i) { return acc[i]; }).outcome,
                 FindNext::NotFound);
        QCOMPARE(g.next(1, -1, QStringLiteral("CAFF\u00e8"), [&](int i) { return acc[i]; }).outcome,
                 FindNext::Found);
    }

    void findNextOnEmptyListKeepsLastText() {
        FindNext f;
        const QStringList one = {"Luce"};
        f.next(1, -1, QStringLiteral("luce"), [&](int i) { return one[i]; });
        const auto r = f.next(0, -1, QStringLiteral("gas"), [](int) { return QString(); });
        QCOMPARE(r.outcome, FindNext::EmptyList);
        QCOMPARE(f.lastText(), QStringLiteral("luce"));
        f.next(1, -1, QStringLiteral("LUCE"), [&](int i) { return one[i]; });
        // The same key in other capitals does not replace the stored spelling.
        QCOMPARE(f.lastText(), QStringLiteral("luce"));
    }

    void listingSkipsUnreadableCardsAndKeepsPositions() {
        TempProgramFolder folder;
        const QDate today(2024, 6, 15);
        writeCards(folder.path(),
                   {card("Luce", "01/06/2024", "0", "No"), card("Gas", "99/99/2024", "0", "No"),
                    card("Luce", "01/06/2024", "0", "No"), card("Acqua", "10/06/2024", "0", "No"),
                    card("Tari", "", "0", "No"), card("Gas", "01/01/2024", "0", "S\u00ec")});
        const Listing l = listDeadlines(Deadline::Overdue, today);
        QVERIFY(l.ok);
        // Positions count from 1 over all cards in the file, so skipped cards leave gaps: 2 has an
        // impossible date and 5 an empty one. The paid card at 6 is neither listed nor reported.
        QCOMPARE(l.unreadable, (QList<qint64>{2, 5}));
        QCOMPARE(int(l.entries.size()), 3);
        QVERIFY(l.entries[0].line.startsWith("Acqua"));
        QCOMPARE(l.entries[0].position, 4);
        // Two cards giving the same line keep their own positions, in file order.
        QCOMPARE(l.entries[1].line, l.entries[2].line);
        QCOMPARE(l.entries[1].position, 1);
        QCOMPARE(l.entries[2].position, 3);
        QVERIFY(unreadableWarning(l.unreadable)
                    .contains(QStringLiteral("Posizioni delle schede: 2, 5.")));
    }

    // A large archive is read by several threads; the lists must be exactly what one pass
    // over the cards gives, unreadable positions in file order included.
    void largeArchiveListsAsOnePass() {
        TempProgramFolder folder;
        const QDate today(2024, 6, 15);
        const char *types[] = {"Luce", "gas", "Acqua", "TARI", "Telefono"};
        QByteArray bytes;
        // One buffer serves all the records. Appending it to bytes copies the content, so the next
        // encode cannot change records already added.
        QByteArray r(kRecordSize, '\0');
        for (int i = 0; i < 9001; ++i) {
            TScheda c = sampleCard(i % 7);
            c[Field::TipoBolletta] = QString::fromLatin1(types[i % 5]);
            c[Field::Intestatario] = i % 3 ? QStringLiteral("Rossi Srl") : QStringLiteral("Bianchi");
            // Lines that differ only in capitals or in characters beyond ASCII.
            static const char *const payers[] = {"Societ\u00e0 \u0160imun \u20ac",
                                                 "SOCIET\u00c0 Rossi", "societ\u00e0 rossi",
                                                 "Zo\u00eb", "zoe"};
            c[Field::Esecutore] = QString::fromUtf8(payers[i % 5]);
            // Has to come after the holder is set above, because it overwrites that value. It adds
            // holders in small letters that the "rossi" filter must find as well.
            if (i % 13 == 0)
                c[Field::Intestatario] = QStringLiteral("rossi srl");
            // Due dates run from 50 days before today to 46 days after it, so both deadline lists
            // have cards to take and cards to leave.
            c[Field::DataSca] = today.addDays(i % 97 - 50).toString(QStringLiteral("dd/MM/yyyy"));
            // Cards that are also paid (i divisible by 4) are not reported: i = 0 is skipped,
            // while i = 211 is unpaid and gives unreadable position 212.
            if (i % 211 == 0)
                c[Field::DataSca] = QStringLiteral("31/02/2024");
            c[Field::Pagato] = i % 4 ? kPaidNo : kPaidYes;
            c.encode(r.data());
            bytes += r;
        }
        // Written as raw bytes, so the file is exactly the buffer that the expected lists are
        // computed from.
        folder.write("Bollette.pro", bytes);
        const Filters byHolder = [] {
            Filters f;
            f[2] = QStringLiteral("rossi");
            return f;
        }();
        // Built once from the filters and applied to each record, instead of calling matches()
        // with the filters every time.
        const Matcher matcher(byHolder);
        // Jobs 0 and 1 are cast to the two deadline lists and job 2 is the search. All three read
        // without creating anything.
        for (int job = 0; job < 3; ++job) {
            const Listing got = job == 2 ? search(byHolder, true)
                                         : listDeadlines(Deadline(job), today, true);
            QVERIFY(got.ok);
            std::vector<ListEntry> expected;
            QList<qint64> unreadable;
            for (qint64 p = 0; p < 9001; ++p) {
                // Records follow each other without a header or separators, so card p starts at p
                // * kRecordSize.
                const char *rec = bytes.constData() + p * kRecordSize;
                const Verdict v = job == 2 ? (matcher(rec) ? Verdict::Listed : Verdict::NotListed)
                                           : select(Deadline(job), rec, today);
                if (v == Verdict::Listed)
                    expected.push_back({cardLine(TScheda::decode(rec)), p + 1});
                else if (v == Verdict::Unreadable)
                    unreadable.append(p + 1);
            }
            sortEntries(expected);
            // Guards against a pass that proves nothing: two empty lists would compare equal.
            QVERIFY(!expected.empty());
            // Compared before the loop, which indexes got.entries up to the expected size.
            QCOMPARE(got.entries.size(), expected.size());
            for (size_t i = 0; i < expected.size(); ++i) {
                QCOMPARE(got.entries[i].position, expected[i].position);
                QCOMPARE(got.entries[i].line, expected[i].line);
            }
            QCOMPARE(got.unreadable, unreadable);
        }
    }

    void listingCreatesMissingArchiveButReadOnlyDoesNot() {
        TempProgramFolder folder;
        // The read-only call has to come first. The second one creates the archive, after which
        // the missing-file case could no longer be seen in this folder.
        const Listing ro = search(Filters{}, true);
        QVERIFY(!ro.ok);
        QVERIFY(!QFile::exists(folder.file("Bollette.pro")));
        const Listing rw = search(Filters{});
        QVERIFY(rw.ok);
        // A newly created archive is a success with no entries, not an error.
        QVERIFY(rw.entries.empty());
        QVERIFY(QFile::exists(folder.file("Bollette.pro")));
    }
};

// Supplies main(). The moc output is included after it because the Q_OBJECT class is declared in
// this source file and not in a header.
QTEST_MAIN(TestListCore)
#include "tst_listcore.moc"
