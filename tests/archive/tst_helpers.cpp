/*
 * Pins the small conversions between what a person types and what is stored or shown: amounts,
 * dates, text compared without regard to case, and Windows-1252 bytes. Most tests are tables of an
 * input and its expected result, and text that cannot be read has its own expected value: 0,00 for
 * an amount and an empty string for a date. The functions are called directly, with no files and
 * no state carried from one test to the next.
 */
#include "archive/Amount.h"
#include "archive/Cp1252.h"
#include "archive/DateText.h"
#include "archive/Text.h"

#include <QTest>

class TestHelpers : public QObject
{
    Q_OBJECT
private slots:
    // The result has at least two decimals and at most four, a comma as separator and no leading
    // zeros. Text that is not a number gives 0,00 and not an error.
    void normalise_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("expected");
        QTest::newRow("whole") << "12" << "12,00";
        QTest::newRow("one decimal") << "12,5" << "12,50";
        QTest::newRow("leading comma") << ",5" << "0,50";
        QTest::newRow("leading zeros") << "0012,30" << "12,30";
        QTest::newRow("four decimals kept") << "12,345678" << "12,3457";
        // At four decimals 2,00006 becomes 20000,6 ten-thousandths, which rounds to 20001.
        QTest::newRow("half up at 4 decimals") << "2,00006" << "2,0001";
        QTest::newRow("two commas") << "1,2,3" << "0,00";
        QTest::newRow("dot is not a separator") << "1.5" << "0,00";
        QTest::newRow("empty") << "" << "0,00";
        QTest::newRow("blanks") << "   " << "0,00";
        QTest::newRow("zero") << "0" << "0,00";
        QTest::newRow("tiny kept") << "0,0001" << "0,0001";
        QTest::newRow("tiny dropped") << "0,00004" << "0,00";
        QTest::newRow("twelve nines") << "999999999999" << "999999999999,00";
        // Money rounds half away from zero; truncating x*m+0.5 would give -4,9999.
        QTest::newRow("negative whole") << "-5" << "-5,00";
        QTest::newRow("negative rounding") << "-1,23456" << "-1,2346";
        // Rounding gives zero here, and the minus sign must go with the digits.
        QTest::newRow("negative zero") << "-0,00001" << "0,00";
        QTest::newRow("exponent") << "1,5E2" << "150,00";
        QTest::newRow("blanks around") << " 7,1 " << "7,10";
    }
    void normalise()
    {
        QFETCH(QString, typed);
        QFETCH(QString, expected);
        QCOMPARE(amount::normalise(typed), expected);
    }

    // Unlike normalise(), read() tells bad text from zero: it gives no value for trailing letters,
    // a lone comma, an exponent without digits or a number too large for a double.
    void readAndWriteNumbers()
    {
        QCOMPARE(amount::read("12,5").value(), 12.5);
        QVERIFY(!amount::read("12,5x"));
        QVERIFY(!amount::read(","));
        QVERIFY(!amount::read("1E"));
        QVERIFY(!amount::read("1E999"));
        QCOMPARE(amount::writeNumber(12.5), QString("12,5"));
        QCOMPARE(amount::writeNumber(12.0), QString("12"));
        // The sum is 0.30000000000000004 as a double; the noise in the last digits must not reach
        // the text.
        QCOMPARE(amount::writeNumber(0.1 + 0.2), QString("0,3"));
        // A large total is written in fixed notation, never with an exponent.
        QCOMPARE(amount::writeNumber(1e17), QString("100000000000000000"));
        // Halves go away from zero. Rounding to the even neighbour would give 2 and -2.
        QCOMPARE(amount::roundTo(2.5, 0), 3.0);
        QCOMPARE(amount::roundTo(-2.5, 0), -3.0);
    }

    void validDate_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected"); // dd/mm/yyyy or empty for invalid
        QTest::newRow("plain") << "05/03/2023" << "05/03/2023";
        QTest::newRow("31 april") << "31/04/2023" << "";
        QTest::newRow("29 feb common") << "29/02/2023" << "";
        QTest::newRow("29 feb leap") << "29/02/2024" << "29/02/2024";
        QTest::newRow("29 feb 2000") << "29/02/2000" << "29/02/2000";
        QTest::newRow("29 feb 1900") << "29/02/1900" << "";
        QTest::newRow("blanks") << "5 / 3 / 2023" << "05/03/2023";
        // With neither year nor second slash, the year passed to parse() is used, 2024 in this
        // test. A second slash promises a year, so the next row is refused.
        QTest::newRow("no year") << "05/03" << "05/03/2024";
        QTest::newRow("slash without year") << "05/03/" << "";
        QTest::newRow("trailing slash") << "05/03/2023/" << "05/03/2023";
        QTest::newRow("trailing letter") << "05/03/2023a" << "";
        QTest::newRow("dashes") << "05-03-2023" << "";
        QTest::newRow("day zero") << "00/01/2023" << "";
        QTest::newRow("month 13") << "01/13/2023" << "";
        // Two digits are placed in the hundred years from 1974 to 2073, that is from 50 years
        // before the given 2024 to 49 after it. Four digits are taken as they stand, so 0024 is
        // the year 24.
        QTest::newRow("two-digit year now") << "01/01/24" << "01/01/2024";
        QTest::newRow("two-digit year window start") << "01/01/74" << "01/01/1974";
        QTest::newRow("two-digit year window end") << "01/01/73" << "01/01/2073";
        QTest::newRow("four-digit small year") << "01/01/0024" << "01/01/0024";
        QTest::newRow("five digits") << "01/01/20234" << "";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("trailing blanks") << "05/03/2023  " << "05/03/2023";
    }
    void validDate()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        const auto d = datetext::parse(text, 2024);
        // A refused date is turned into an empty string, so one column can hold both outcomes.
        QCOMPARE(d ? datetext::write(*d) : QString(), expected);
    }

    void textRoutines()
    {
        QCOMPARE(text::leftPart("abc", 5), QString("abc"));
        QCOMPARE(text::rightPart("abc", 2), QString("bc"));
        // Control characters are trimmed along with blanks, but only at the ends.
        QCOMPARE(text::trim(QString("\t  a b \x01\n")), QString("a b"));
        QCOMPARE(text::upperAscii(QString::fromUtf8("àbc")), QString::fromUtf8("àBC"));
        QVERIFY(text::containsFolded("Mario Rossi", "ROSSI"));
        // Case is folded for ASCII letters alone, so accented capitals and small letters differ.
        QVERIFY(!text::containsFolded(QString::fromUtf8("Città"), QString::fromUtf8("CITTÀ")));
        // Ignoring case puts acqua before Gas, though a capital G has the lower code. A text that
        // is the start of another comes first, and amounts compare as text: 1 is less than 9.
        QVERIFY(text::compareFolded("acqua", "Gas") < 0);
        QVERIFY(text::compareFolded("Ab", "abc") < 0);
        QVERIFY(text::compareFolded("10,00", "9,00") < 0);
    }

    // A character outside the code page becomes its nearest likeness, and a question mark if it
    // has none.
    void cp1252Encoding_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("stored");
        QTest::newRow("in the code page") << QString::fromUtf8("€ìŠ—") << QByteArray("\x80\xEC\x8A\x97");
        QTest::newRow("accent dropped") << QString::fromUtf8("őŐāČ") << QByteArray("oOaC");
        // The ó is in the code page and keeps its accent. The literal is split after F3 because
        // the d that follows would be read as part of the hex escape.
        QTest::newRow("stroked letters") << QString::fromUtf8("Łódź Łł Đđ Ħħ Ŧŧ")
                                         << QByteArray("L\xF3" "dz Ll Dd Hh Tt");
        QTest::newRow("dotless i") << QString::fromUtf8("Kırıkkale ȷ") << QByteArray("Kirikkale j");
        QTest::newRow("barred letters") << QString::fromUtf8("Ɨɨ Ƶƶ Ȼȼ") << QByteArray("Ii Zz Cc");
        QTest::newRow("full width") << QString::fromUtf8("ＡＢ１") << QByteArray("AB1");
        QTest::newRow("hyphens and dashes")
            << QString::fromUtf8("a\u2010b\u2011c\u2012d\u2212e\u2015") << QByteArray("a-b-c-d-e\x97");
        // The two no-break spaces become A0, the thin space an ordinary blank.
        QTest::newRow("spaces") << QString::fromUtf8("1\u202F000\u2007€ a\u2009b")
                                << QByteArray("1\xA0""000\xA0\x80 a b");
        QTest::newRow("quotes and primes") << QString::fromUtf8("\u02BCx\u201By 5\u2032 6\u2033")
                                           << QByteArray("\x92x\x91y 5' 6\"");
        QTest::newRow("nothing alike") << QString::fromUtf8("水电费 ✓ ⑵") << QByteArray("??? ? ?");
        // The emoji takes two UTF-16 units but must give a single question mark.
        QTest::newRow("emoji") << QString::fromUtf8("😀") << QByteArray("?");
    }

    void cp1252Encoding()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, stored);
        QCOMPARE(cp1252::encode(text), stored);
    }

    // Includes the five bytes to which Windows-1252 gives no character: they too must come back
    // unchanged.
    void cp1252EveryByteSurvives()
    {
        QByteArray all;
        for (int b = 0; b < 256; ++b)
            all.append(char(b));
        QCOMPARE(cp1252::encode(cp1252::decode(all)), all);
    }
};

QTEST_APPLESS_MAIN(TestHelpers)
#include "tst_helpers.moc"
