// The fields of bills read by their labels and forms: a table of cases per field on words laid
// out as a page would hold them, and whole bills of our own drawn as PDFs, compared field by
// field with what their pages state.
#include "BillFixtures.h"
#include "FieldTally.h"
#include "reading/BillFields.h"
#include "reading/BillReader.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace reading;

namespace {

// A page from lines of text: each line's words in a row (7 points a letter, 12 points a line);
// "|" parts a line into cells far apart, as the columns of a table.
Page pageOf(const QStringList &lines) {
    // The geometry matters as much as the words, since the reader finds values to the right of a
    // label or under it.
    Page p;
    p.number = 1;
    // An A4 page in points.
    p.size = QSizeF(595, 842);
    double y = 40;
    for (const QString &line : lines) {
        double x = 40;
        for (const QString &cell : line.split(u'|')) {
            // Skipping empty parts means the blanks written around "|" add no words and do not
            // shift a cell.
            for (const QString &w : cell.split(u' ', Qt::SkipEmptyParts)) {
                // The box is as wide as its letters, and the next word starts one letter further
                // on. "Totale" covers 40 to 82 and its neighbour starts at 89.
                p.words << Word{w, QRectF(x, y, 7.0 * double(w.size()), 10)};
                x += 7.0 * double(w.size() + 1);
            }
            // Added to the one-letter gap already left, this puts 87 points between cells against
            // 7 between words.
            x += 80;
        }
        // Words are 10 points high, so lines placed 14 apart leave a gap of 4 and never overlap.
        y += 14;
    }
    return p;
}

// The short way for table-driven tests: lays the lines out as a single page, reads the whole card
// and returns one field, empty when the reader could not settle it.
QString read(const QStringList &lines, Field f) {
    Document d;
    d.pages << pageOf(lines);
    return readFields(d).card[f];
}

// Each card of a reading as "amount due note", "-" for an empty field.
QStringList paymentsOf(const BillReading &r) {
    // Turns cards into text so that a whole reading compares in one step and a failure shows all
    // its values. The note comes last because it may hold blanks itself: "120,00 16/04/2027 Rata 1
    // di 3".
    QStringList out;
    for (const BillFields &f : r.cards) {
        QStringList parts;
        for (const Field field : {Field::Importo, Field::DataSca, Field::Note})
            parts << (f.card[field].isEmpty() ? QStringLiteral("-") : f.card[field]);
        out << parts.join(u' ');
    }
    return out;
}

} // namespace

// Goes from single values to single fields, then to notices with several cards, and last to whole
// PDF files, so the first failing test points to the lowest layer that broke. The folder member
// holds the PDFs drawn by the last tests and is removed with the object.
class TestBillFields : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    // Accepted spellings beside near misses. An empty value means that the text must be refused;
    // for accepted text the value is the normal form in which it is stored.
    void forms_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("value");
        // The text is decoded as UTF-8 because it may hold the euro sign. Kind and text together
        // name the row.
        auto row = [](const char *kind, const char *text, const char *value) {
            QTest::addRow("%s %s", kind, text)
                << QString::fromLatin1(kind) << QString::fromUtf8(text) << QString::fromUtf8(value);
        };
        // Amounts need a decimal comma and two decimals. The currency sign goes and thousands dots
        // are dropped, so 1.234,56 becomes 1234,56.
        row("amount", "€ 84,50", "84,50");
        row("amount", "84,50 EUR", "84,50");
        row("amount", "1.234,56", "1234,56");
        row("amount", "€1.234.567,00", "1234567,00");
        row("amount", "-12,30 €", "-12,30");
        // A minus after the number is moved to the front.
        row("amount", "12,30-", "-12,30");
        // The next three are refused instead of repaired: a point used for decimals, a group of
        // two digits, and a single decimal.
        row("amount", "84.50", "");
        row("amount", "1.23,45", "");
        row("amount", "84,5", "");
        // Dates come out as dd/mm/yyyy whatever the separator, the padding or the month's
        // spelling; a two-digit year 27 becomes 2027.
        row("date", "15/01/2027", "15/01/2027");
        row("date", "15.01.2027", "15/01/2027");
        row("date", "5-1-2027", "05/01/2027");
        row("date", "15 gennaio 2027", "15/01/2027");
        row("date", "1 Dicembre 2026", "01/12/2026");
        row("date", "15/01/27", "15/01/2027");
        row("date", "01/15/2027", ""); // day and month never swapped
        // The shape is right but February has no such day, so the calendar is checked too.
        row("date", "31/02/2027", "");
        row("date", "15/01/1987", ""); // outside the years bills have
        row("date", "15/01/2127", "");
        // IT, three digits, E and then eight or nine digits; blanks are dropped. The refused rows
        // have seven digits at the end, or four before the E.
        row("pod", "IT001E12345678", "IT001E12345678");
        row("pod", "IT 001 E 12345678", "IT001E12345678");
        row("pod", "IT001E123456789", "IT001E123456789");
        row("pod", "IT001E1234567", "");
        row("pod", "IT0012E1234567", "");
        // Fourteen digits; one fewer is refused.
        row("pdr", "01234567890123", "01234567890123");
        row("pdr", "0123456789012", "");
        // Blanks between groups are dropped. The second row changes the check digits from 60 to
        // 61, the third lacks the last of the 27 characters, and the fourth is masked.
        row("iban", "IT60 X054 2811 1010 0000 0123 456", "IT60X0542811101000000123456");
        row("iban", "IT61X0542811101000000123456", "");
        row("iban", "IT60X054281110100000012345", "");
        row("iban", "IT** **** 1234", "");
        // Sixteen digits, two short of a full notice code.
        row("notice", "3026 0000 0045 7001 ", "");
        // The two codes differ in the last letter alone, which is the control character computed
        // from the others.
        row("fiscal", "RSSMRA80A01H501U", "ok");
        row("fiscal", "RSSMRA80A01H501V", "");
        // The last digit is a checksum: for 0123456789 the sum is 43, so 7 brings it to 50 and 0
        // does not fit.
        row("vat", "01234567897", "ok");
        row("vat", "01234567890", "");
    }
    // One test serves all forms, with the row's kind choosing the function. The result stays empty
    // when the text is refused, so a new kind of row needs its own branch here.
    void forms() {
        QFETCH(QString, kind);
        QFETCH(QString, text);
        QFETCH(QString, value);
        QString got;
        if (kind == QLatin1String("amount"))
            got = form::amount(text);
        else if (kind == QLatin1String("date"))
            got = form::date(text);
        else if (kind == QLatin1String("pod"))
            got = form::pod(text);
        else if (kind == QLatin1String("pdr"))
            got = form::pdr(text);
        else if (kind == QLatin1String("iban"))
            got = form::iban(text);
        else if (kind == QLatin1String("notice"))
            got = form::noticeCode(text);
        else if (kind == QLatin1String("fiscal"))
            got = form::fiscalCodeOk(text) ? QStringLiteral("ok") : QString();
        else if (kind == QLatin1String("vat"))
            got = form::vatNumberOk(text) ? QStringLiteral("ok") : QString();
        QCOMPARE(got, value);
    }

    // A code printed in groups must come back without its blanks, and a code with one wrong digit
    // must be refused.
    void noticeCodes() {
        const QString code = billfixtures::notice(QStringLiteral("3026000000457001"));
        QCOMPARE(form::noticeCode(billfixtures::grouped(code)), code);
        QString wrong = code;
        // Changes the last digit by one, with 9 going round to 0, so the text keeps its length and
        // its digits and fails on the check alone.
        wrong[17] = wrong[17] == u'9' ? u'0' : QChar(wrong[17].unicode() + 1);
        QCOMPARE(form::noticeCode(wrong), QString());
    }

    // The amount due: labels that say what is to be paid beat totals, decoys and quantities
    // are passed over, two different amounts to pay leave the box empty.
    void amountDue_data() {
        // Rows give page lines and the expected amount. Empty means left for the user, while 0,00
        // is a real answer: nothing is to be paid.
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("value");
        QTest::newRow("right of the label")
            << QStringList{QStringLiteral("Totale da pagare: € 84,50")} << QStringLiteral("84,50");
        QTest::newRow("next cell of a table")
            << QStringList{QStringLiteral("Importo da pagare | 1.234,56 €")}
            << QStringLiteral("1234,56");
        // The amount covers 54 to 89 points, under a label that covers 40 to 145, while the date
        // covers 176 to 246 and overlaps "Scadenza", which starts at 232. Columns are thus matched
        // by position, not by equal left edges.
        QTest::newRow("under the label")
            << QStringList{QStringLiteral("Totale bolletta | Scadenza"),
                           QStringLiteral("€ 63,20 | 31/12/2026")}
            << QStringLiteral("63,20");
        // The bare total comes first on the page, so the choice cannot rest on reading order.
        QTest::newRow("to pay beats a bare total")
            << QStringList{QStringLiteral("Totale 90,00"), QStringLiteral("Totale da pagare 84,50")}
            << QStringLiteral("84,50");
        // Taxable base, tax and earlier balance also carry amounts beside similar words; the
        // bill's own total must win over all three.
        QTest::newRow("decoys passed over")
            << QStringList{QStringLiteral("Totale imponibile € 76,82"),
                           QStringLiteral("Totale iva € 7,68"),
                           QStringLiteral("Saldo precedente 20,00"),
                           QStringLiteral("Totale bolletta € 84,50")}
            << QStringLiteral("84,50");
        // A total is not taken when the words after it say that it sums something else.
        QTest::newRow("a total of something else")
            << QStringList{QStringLiteral("Totale servizi di vendita € 40,00")} << QString();
        // The number has the form of an amount, so the unit after it has to rule it out.
        QTest::newRow("a quantity is no amount")
            << QStringList{QStringLiteral("Totale 245,00 kWh")} << QString();
        // Equal labels with different amounts give no ground for a choice.
        QTest::newRow("two amounts to pay") << QStringList{QStringLiteral("Totale da pagare 84,50"),
                                                           QStringLiteral("Totale da pagare 48,50")}
                                            << QString();
        // Repetition is no conflict: differently worded labels agree on one value.
        QTest::newRow("the same amount twice")
            << QStringList{QStringLiteral("Totale da pagare 84,50"),
                           QStringLiteral("Da pagare € 84,50")}
            << QStringLiteral("84,50");
        // A credit is not stored as a negative amount: nothing is due, so the box holds 0,00. The
        // sum itself goes to the note, as creditNote checks.
        QTest::newRow("credit") << QStringList{QStringLiteral("Totale a credito -12,30 €")}
                                << QStringLiteral("0,00");
        QTest::newRow("negative total")
            << QStringList{QStringLiteral("Totale da pagare -5,00")} << QStringLiteral("0,00");
        QTest::newRow("not due") << QStringList{QStringLiteral("Importo non dovuto")}
                                 << QStringLiteral("0,00");
        // An amount of the right form is still not taken without a label that says it is the sum
        // due.
        QTest::newRow("no label") << QStringList{QStringLiteral(
                                         "Spesa per la materia energia 52,10")}
                                  << QString();
    }
    void amountDue() {
        QFETCH(QStringList, lines);
        QFETCH(QString, value);
        QCOMPARE(read(lines, Field::Importo), value);
    }

    // The 0,00 of a credit and of a bill with nothing to pay look alike in the amount box, so the
    // note must tell them apart. The credit's sum appears there without its minus.
    void creditNote() {
        Document d;
        d.pages << pageOf({QStringLiteral("Totale a credito -12,30 €")});
        const BillFields f = readFields(d);
        QVERIFY(f.credit);
        QCOMPARE(f.card[Field::Note], QStringLiteral("Bolletta a credito di 12,30 euro"));
        Document n;
        n.pages << pageOf({QStringLiteral("Nulla da pagare")});
        QCOMPARE(readFields(n).card[Field::Note], QStringLiteral("Non dovuto: nulla da pagare"));
    }

    // Every other field by its labels: a case per label variant and per trap.
    void fields_data() {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("value");
        // The field travels as an int, a type the test tables know already, and is turned back
        // into a Field in the test.
        auto row = [](const char *name, QStringList lines, Field f, const char *value) {
            QTest::newRow(name) << lines << int(f) << QString::fromUtf8(value);
        };
        row("due: da pagare entro il", {QStringLiteral("Da pagare entro il 15/01/2027")},
            Field::DataSca, "15/01/2027");
        row("due: scadenza", {QStringLiteral("Scadenza: 15.01.2027")}, Field::DataSca,
            "15/01/2027");
        // A month in words gives the same stored form as digits, with the day padded: 3 marzo
        // becomes 03/03.
        row("due: scade il, in words", {QStringLiteral("Scade il 3 marzo 2027")}, Field::DataSca,
            "03/03/2027");
        // The word for the due date is present but belongs to the contract, so the date must not
        // be taken.
        row("due: contract end is no due date", {QStringLiteral("Scadenza contratto 31/12/2028")},
            Field::DataSca, "");
        // As with amounts, two different dates under the same label leave the box empty.
        row("due: two dates",
            {QStringLiteral("Scadenza 15/01/2027"), QStringLiteral("Scadenza 15/02/2027")},
            Field::DataSca, "");
        row("issue: emessa il", {QStringLiteral("Fattura emessa il 05/12/2026")}, Field::DataFat,
            "05/12/2026");
        // The same line serves the number case below: the date after "del" is the issue date and
        // what stands before it is the number.
        row("issue: after the number", {QStringLiteral("Fattura n. 2026/000123 del 05/12/2026")},
            Field::DataFat, "05/12/2026");
        row("issue: data emissione", {QStringLiteral("Data emissione | 10/12/2026")},
            Field::DataFat, "10/12/2026");
        row("number: fattura n.", {QStringLiteral("Fattura n. 2026/000123 del 05/12/2026")},
            Field::Fattura, "2026/000123");
        row("number: numero documento", {QStringLiteral("Numero documento | G-2026-88120")},
            Field::Fattura, "G-2026-88120");
        row("number: bolletta n.", {QStringLiteral("Bolletta n. SV-99017")}, Field::Fattura,
            "SV-99017");
        // A date can stand where the number is expected, and its digits and slashes resemble a
        // number such as 2026/000123.
        row("number: a date is no number", {QStringLiteral("Fattura n. 05/12/2026")},
            Field::Fattura, "");
        row("customer: codice cliente", {QStringLiteral("Codice cliente: 30012345")},
            Field::CodCliente, "30012345");
        row("customer: numero cliente", {QStringLiteral("Numero cliente | 7700451")},
            Field::CodCliente, "7700451");
        // Without this rule, whatever word follows the label would land in the customer code.
        row("customer: a word is no code", {QStringLiteral("Codice cliente: riservato")},
            Field::CodCliente, "");
        row("pod by label", {QStringLiteral("Codice POD: IT001E12345678")}, Field::CodPod,
            "IT001E12345678");
        // The form is distinctive enough to be accepted without a label.
        row("pod by its form", {QStringLiteral("Fornitura IT001E12345678 Via Roma")}, Field::CodPod,
            "IT001E12345678");
        row("pdr under its label", {QStringLiteral("Codice PDR"), QStringLiteral("01234567890123")},
            Field::CodPod, "01234567890123");
        // The label is right but the value is a digit short, so the form decides and the box stays
        // empty.
        row("pdr: 13 digits", {QStringLiteral("PDR 0123456789012")}, Field::CodPod, "");
        row("payer: titolare del contratto",
            {QStringLiteral("Titolare del contratto: Mario Rossi")}, Field::Esecutore,
            "Mario Rossi");
        // The holder of the bill goes to the payer field, Esecutore; the creditor goes to
        // Intestatario, in the cases below.
        row("payer: under intestatario",
            {QStringLiteral("Intestatario"), QStringLiteral("Giulia Neri")}, Field::Esecutore,
            "Giulia Neri");
        // The label contains "cliente", but what follows is a code and not a person.
        row("payer: codice cliente is no payer", {QStringLiteral("Codice cliente 30012345")},
            Field::Esecutore, "");
        row("supplier: ente creditore",
            {QStringLiteral("Ente creditore"), QStringLiteral("Comune di Villafiore")},
            Field::Intestatario, "Comune di Villafiore");
        // With no label at all, the company form "S.p.A." marks the supplier, and the person on
        // the next line is passed over.
        row("supplier: company form at the top",
            {QStringLiteral("Luce Chiara S.p.A."), QStringLiteral("Mario Rossi")},
            Field::Intestatario, "Luce Chiara S.p.A.");
        row("account: iban", {QStringLiteral("IBAN IT60 X054 2811 1010 0000 0123 456")},
            Field::Conto, "IT60X0542811101000000123456");
        // Masked digits make no usable account, so the way of payment is stored instead.
        row("account: masked iban",
            {QStringLiteral("Addebito su IBAN IT** **** 1234 domiciliazione bancaria")},
            Field::Conto, "domiciliazione bancaria");
        // A stated account number is preferred; the next case shows what is stored when the page
        // names the way of payment without a number.
        row("account: postal", {QStringLiteral("Bollettino postale sul c/c n. 1234567")},
            Field::Conto, "1234567");
        row("account: way only", {QStringLiteral("Pagamento con bollettino postale")}, Field::Conto,
            "bollettino di c/c postale");
        row("contract: polizza", {QStringLiteral("Polizza n. RCA-55102")}, Field::CodContratto,
            "RCA-55102");
    }
    void fields() {
        QFETCH(QStringList, lines);
        QFETCH(int, field);
        QFETCH(QString, value);
        QCOMPARE(read(lines, Field(field)), value);
    }

    // A notice code on the page fills two fields: the code itself goes to the customer code, and
    // the account becomes PagoPA without being printed.
    void pagoPaNotice() {
        const QString code = billfixtures::notice(QStringLiteral("3026000000457001"));
        Document d;
        d.pages << pageOf({QStringLiteral("Codice avviso"), billfixtures::grouped(code)});
        const BillFields f = readFields(d);
        QCOMPARE(f.card[Field::CodCliente], code);
        QCOMPARE(f.card[Field::Conto], QStringLiteral("PagoPA"));
        QCOMPARE(f.sources.value(int(Field::CodCliente)).how, QStringLiteral("testo"));
        // The source keeps the text as printed, with its groups, while the card holds the plain
        // code.
        QCOMPARE(f.sources.value(int(Field::CodCliente)).text, billfixtures::grouped(code));
    }

    // A notice asking several payments without codes: one card per instalment, read by the
    // instalment's label and the forms of its due date and amount; rows that do not settle it
    // leave one card with the amount and the due date empty. Each card is "amount due note".
    void instalments_data() {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("cards");
        // Expected from several layouts below. "di 3" is required even where the page does not
        // print it, so the count must come from the rows found.
        const QStringList three = {QStringLiteral("120,00 16/04/2027 Rata 1 di 3"),
                                   QStringLiteral("120,00 16/07/2027 Rata 2 di 3"),
                                   QStringLiteral("120,00 16/10/2027 Rata 3 di 3")};
        // One card with amount, due date and note all empty, the answer when the rows contradict
        // each other or are incomplete.
        const QStringList none = {QStringLiteral("- - -")};
        QTest::newRow("rata rows")
            << QStringList{QStringLiteral("Rata 1 scadenza 16/04/2027 € 120,00"),
                           QStringLiteral("Rata 2 scadenza 16/07/2027 € 120,00"),
                           QStringLiteral("Rata 3 scadenza 16/10/2027 € 120,00")}
            << three;
        // Ordinal word, ordinal sign and number all name an instalment, and the three date
        // spellings become one.
        QTest::newRow("labels of other forms")
            << QStringList{QStringLiteral("Prima rata entro il 16 aprile 2027 | 120,00 EUR"),
                           QStringLiteral("2ª rata entro il 16.07.2027 | 120,00 EUR"),
                           QStringLiteral("Rata n. 3 entro il 16/10/2027 | 120,00 EUR")}
            << three;
        // Here the rows state their count, and the unequal amounts show that values are not
        // carried over from one instalment to the next.
        QTest::newRow("a count of its own")
            << QStringList{QStringLiteral("Rata 1 di 2 | 31/03/2027 | € 90,00"),
                           QStringLiteral("Rata 2 di 2 | 30/09/2027 | € 85,50")}
            << QStringList{QStringLiteral("90,00 31/03/2027 Rata 1 di 2"),
                           QStringLiteral("85,50 30/09/2027 Rata 2 di 2")};
        // The rows have bare numbers, so the heading must say that they are instalments. The total
        // of 360,00 is three times 120,00, and neither it nor the single payment may become a
        // fourth card.
        QTest::newRow("table with a single payment")
            << QStringList{QStringLiteral("Totale da pagare € 360,00"),
                           QStringLiteral("Rata | Scadenza | Importo"),
                           QStringLiteral("1 | 16/04/2027 | € 120,00"),
                           QStringLiteral("2 | 16/07/2027 | € 120,00"),
                           QStringLiteral("3 | 16/10/2027 | € 120,00"),
                           QStringLiteral("Unica soluzione | 16/04/2027 | € 360,00")}
            << three;
        // Rows repeated with equal values merge into the first ones, and "Rata 1 di 3" without
        // values neither adds a card nor spoils the reading.
        QTest::newRow("slips repeat the rows")
            << QStringList{QStringLiteral("Rata 1 scadenza 16/04/2027 € 120,00"),
                           QStringLiteral("Rata 2 scadenza 16/07/2027 € 120,00"),
                           QStringLiteral("Rata 3 scadenza 16/10/2027 € 120,00"),
                           QStringLiteral("Rata 1 di 3"),
                           QStringLiteral("Rata 1 scadenza 16/04/2027 € 120,00"),
                           QStringLiteral("Rata 2 scadenza 16/07/2027 € 120,00")}
            << three;
        // Numbers need not start at 1: these run without a gap up to the stated count of 4, so
        // both are kept.
        QTest::newRow("the remaining instalments")
            << QStringList{QStringLiteral("Rata 3 di 4 | 30/09/2027 | € 50,00"),
                           QStringLiteral("Rata 4 di 4 | 31/12/2027 | € 50,00")}
            << QStringList{QStringLiteral("50,00 30/09/2027 Rata 3 di 4"),
                           QStringLiteral("50,00 31/12/2027 Rata 4 di 4")};
        // A payment in one go is no instalment, so the card carries no note.
        QTest::newRow("only a single payment")
            << QStringList{QStringLiteral("Pagamento in unica soluzione | 31/05/2027 | € 360,00")}
            << QStringList{QStringLiteral("360,00 31/05/2027 -")};
        QTest::newRow("single payment beside a total that agrees")
            << QStringList{QStringLiteral("Totale da pagare € 360,00"),
                           QStringLiteral("Unica soluzione entro il 31/05/2027 € 360,00")}
            << QStringList{QStringLiteral("360,00 31/05/2027 -")};
        // 340,00 against 360,00 leaves the amount empty, but nothing contradicts the date, so it
        // is kept. Doubt about one field does not empty the other.
        QTest::newRow("single payment beside a total that differs")
            << QStringList{QStringLiteral("Totale da pagare € 340,00"),
                           QStringLiteral("Unica soluzione entro il 31/05/2027 € 360,00")}
            << QStringList{QStringLiteral("- 31/05/2027 -")};
        // The no-guess rule.
        QTest::newRow("one number, two amounts")
            << QStringList{QStringLiteral("Rata 1 scadenza 16/04/2027 € 120,00"),
                           QStringLiteral("Rata 1 scadenza 16/04/2027 € 125,00"),
                           QStringLiteral("Rata 2 scadenza 16/07/2027 € 120,00")}
            << none;
        // Nothing tells which of 120,00 and 12,00 is the instalment, and the good second row is
        // not enough to save the table.
        QTest::newRow("a row with two amounts")
            << QStringList{QStringLiteral("Rata 1 scadenza 16/04/2027 € 120,00 € 12,00"),
                           QStringLiteral("Rata 2 scadenza 16/07/2027 € 120,00")}
            << none;
        // Numbers 1 and 3 leave a gap, so a payment may have been missed and no cards are made.
        QTest::newRow("a number missing")
            << QStringList{QStringLiteral("Rata 1 scadenza 16/04/2027 € 120,00"),
                           QStringLiteral("Rata 3 scadenza 16/10/2027 € 120,00")}
            << none;
        // Unlike the remaining instalments above, these stop at 2 while the count says 3, so the
        // last payment is missing.
        QTest::newRow("fewer rows than the count")
            << QStringList{QStringLiteral("Rata 1 di 3 scadenza 16/04/2027 € 120,00"),
                           QStringLiteral("Rata 2 di 3 scadenza 16/07/2027 € 120,00")}
            << none;
        // A later instalment due before an earlier one suggests values paired with the wrong rows.
        QTest::newRow("due dates out of order")
            << QStringList{QStringLiteral("Rata 1 scadenza 16/07/2027 € 120,00"),
                           QStringLiteral("Rata 2 scadenza 16/04/2027 € 120,00")}
            << none;
        // Mentions of instalments that are no payments of this page.
        QTest::newRow("a row without its amount")
            << QStringList{QStringLiteral("Rata 1 scadenza 16/04/2027"),
                           QStringLiteral("Rata 2 scadenza 16/07/2027 € 120,00")}
            << none;
        // Label, date and amount are on separate lines, so no row ties them together, and the two
        // dates and amounts are not paired by guess.
        QTest::newRow("slips with their values on lines of their own")
            << QStringList{QStringLiteral("Rata 1 di 2"),
                           QStringLiteral("Scadenza 16/04/2027"),
                           QStringLiteral("Importo € 120,00"),
                           QStringLiteral("Rata 2 di 2"),
                           QStringLiteral("Scadenza 16/07/2027"),
                           QStringLiteral("Importo € 120,00")}
            << none;
        // A single row, 5 of 24, is a charge within the bill. The card takes the total and its due
        // date, not the 5,00.
        QTest::newRow("a phone's modem instalment")
            << QStringList{QStringLiteral("Totale da pagare 29,90 €"),
                           QStringLiteral("Scade il 20/01/2027"),
                           QStringLiteral("Rata 5 di 24 addebitata il 20/01/2027: 5,00 €")}
            << QStringList{QStringLiteral("29,90 20/01/2027 -")};
        // A number before "rate" counts instalments and does not name one, so the offers to split
        // the sum make no cards and the total stands.
        QTest::newRow("how many, not which")
            << QStringList{QStringLiteral("Totale da pagare € 240,00 entro il 16/04/2027"),
                           QStringLiteral("2 rate da € 120,00 entro il 16/04/2027 e il 16/07/2027"),
                           QStringLiteral("3 rate da € 80,00 entro il 16/04/2027")}
            << QStringList{QStringLiteral("240,00 16/04/2027 -")};
        // Neither a number nor a count follows the word, so amount and date are read as on an
        // ordinary bill.
        QTest::newRow("one instalment of its own")
            << QStringList{QStringLiteral("Importo rata 320,00 €"),
                           QStringLiteral("Scadenza 28/02/2027")}
            << QStringList{QStringLiteral("320,00 28/02/2027 -")};
    }
    void instalments() {
        QFETCH(QStringList, lines);
        QFETCH(QStringList, cards);
        Document d;
        d.pages << pageOf(lines);
        // The empty list means no payment codes were found, so the cards can come from the words
        // alone. The document is moved and not used afterwards.
        const BillReading r = fromDocument(std::move(d), {});
        QCOMPARE(paymentsOf(r), cards);
        // Each instalment's values are marked where the page prints them.
        if (r.cards.size() > 1)
            for (const BillFields &f : r.cards) {
                // The amount needs a box on the page to be marked, and the due date must be
                // recorded as read from text. A reading with a single card is exempt, since its
                // fields may be empty.
                QVERIFY(!f.sources.value(int(Field::Importo)).box.isEmpty());
                QCOMPARE(f.sources.value(int(Field::DataSca)).how, QStringLiteral("testo"));
            }
    }

    // Codes win over the table: one card per code, and the code of the single payment offered
    // instead gives none when each instalment has its own. A code's due date is its
    // instalment's only when its amount tells which one it is.
    void codesBesideATable_data() {
        // Rows give the amounts of the codes in cents, in the order in which the codes are handed
        // over, against one fixed table of two instalments and a single payment.
        QTest::addColumn<QList<int>>("cents");
        QTest::addColumn<QStringList>("cards");
        // 200,00 and 150,00 match the two rows. The 350,00 code is the single payment, their sum,
        // and makes no card because both instalments have codes.
        QTest::newRow("amounts tell the instalments")
            << QList<int>{20000, 15000, 35000}
            << QStringList{QStringLiteral("200,00 16/04/2027 Rata 1 di 2"),
                           QStringLiteral("150,00 16/07/2027 Rata 2 di 2")};
        QTest::newRow("the single payment's code alone") // its due date by its amount
            << QList<int>{35000} << QStringList{QStringLiteral("350,00 16/04/2027 -")};
        // 90,00 matches no row of the table. Its code still gives a card, but without a due date
        // or a note, as nothing says which payment it is.
        QTest::newRow("codes the table does not know")
            << QList<int>{20000, 15000, 9000}
            << QStringList{QStringLiteral("200,00 16/04/2027 Rata 1 di 2"),
                           QStringLiteral("150,00 16/07/2027 Rata 2 di 2"),
                           QStringLiteral("90,00 - -")};
    }
    void codesBesideATable() {
        QFETCH(QList<int>, cents);
        QFETCH(QStringList, cards);
        Document d;
        d.pages << pageOf({QStringLiteral("Rata | Scadenza | Importo"),
                           QStringLiteral("1 | 16/04/2027 | € 200,00"),
                           QStringLiteral("2 | 16/07/2027 | € 150,00"),
                           QStringLiteral("Unica soluzione | 16/04/2027 | € 350,00")});
        QList<scan::PaymentCode> codes;
        for (int i = 0; i < cents.size(); ++i) {
            scan::PaymentCode c;
            // Adding 10 keeps the ending at two digits, so each code has a body of sixteen digits
            // and differs from the others.
            c.notice = billfixtures::notice(QStringLiteral("30270000000000%1").arg(i + 10));
            c.amountCents = cents[i];
            codes << c;
        }
        const BillReading r = fromDocument(std::move(d), codes);
        QCOMPARE(paymentsOf(r), cards);
        // Holds for all cards, including the one whose amount the table does not know: the code
        // itself sets the account.
        for (const BillFields &f : r.cards)
            QCOMPARE(f.card[Field::Conto], QStringLiteral("PagoPA"));
    }

    // Whole notices in instalments drawn as PDFs, compared card by card.
    void wholeNotices_data() { noticeRows(); }
    // Draws the notice as a file and reads it by the full path, from PDF to cards. The row holds
    // an index because noticeRows lists the same notices in the same order.
    void wholeNotices() {
        QFETCH(int, which);
        const billfixtures::Bill notice = billfixtures::instalmentNotices().at(which);
        const QString pdf =
            billfixtures::writePdf(notice, m_dir.filePath(notice.name + QStringLiteral(".pdf")));
        const BillReading r = readBill(pdf);
        QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
        // Empty text means agreement. Otherwise it names the first card and field that differ, or
        // the two card counts.
        const QString differs = cardsDiffer(notice, r.cards);
        QVERIFY2(differs.isEmpty(), qPrintable(differs));
    }

    // Whole bills drawn as PDFs: every field the page states is read, and nothing else.
    void wholeBills_data() {
        QTest::addColumn<QString>("name");
        for (const billfixtures::Bill &b : billfixtures::bills())
            QTest::newRow(qPrintable(b.name)) << b.name;
        // Added by hand because this bill comes from twoAmounts() and is not looked up by name
        // like the others.
        QTest::newRow("dueimporti") << QStringLiteral("dueimporti");
    }
    void wholeBills() {
        QFETCH(QString, name);
        const billfixtures::Bill bill = name == QLatin1String("dueimporti")
                                            ? billfixtures::twoAmounts()
                                            : billfixtures::bill(name);
        const QString pdf =
            billfixtures::writePdf(bill, m_dir.filePath(name + QStringLiteral(".pdf")));
        // Reads the document and then its fields as two steps, so a file that could not be read is
        // reported before any field is compared.
        const Document d = readDocument(pdf);
        QVERIFY2(d.error.isEmpty(), qPrintable(d.error));
        const BillFields f = readFields(d);
        // Covers the fields numbered below Pagato, so the order of the enumeration matters here: a
        // field placed after Pagato would not be compared.
        for (int i = 0; i < int(Field::Pagato); ++i) {
            const Field field = Field(i);
            if (field == Field::Preavviso || field == Field::TipoBolletta)
                continue;
            const QString name = QString::fromLatin1(fieldSpec(field).name);
            // The name is put on both sides so that a failure tells which field it was. A field
            // the bill does not state gives an empty expected value, so anything read into it
            // fails.
            QCOMPARE(name + u'=' + f.card[field], name + u'=' + bill.expected.value(field));
            // A filled field must record that it came from the page's text. The note is exempt
            // because the reader may word it itself, as in "Bolletta a credito di 12,30 euro".
            if (!f.card[field].isEmpty() && field != Field::Note)
                QCOMPARE(f.sources.value(i).how, QStringLiteral("testo"));
        }
    }
};

QTEST_MAIN(TestBillFields)
#include "tst_billfields.moc"
