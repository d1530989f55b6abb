// The password cipher and the password store file.
#include "FileSizeLimit.h"
#include "TestSupport.h"

#include "app/Crypt.h"
#include "app/PasswordStore.h"

#include <QDir>
#include <QFile>
#include <QTest>

// Checks the text cipher and the small ini file that keeps its result. Data rows run fixed and
// generated texts through Encrypt and Decrypt, and whole files held as bytes through iniValue and
// iniWithValue, so those tests need no disk. The store tests put a real file or folder into a
// temporary program folder, where path, readValue and writeValue look for it. A failure shows as
// an optional without a value or as a false result, while an absent file, section or key reads as
// an empty text.
class TestCrypt : public QObject {
    Q_OBJECT
private slots:
    void knownVectors_data();
    void knownVectors();
    void roundTrip_data();
    void roundTrip();
    void decryptForms_data();
    void decryptForms();
    void nonHexFails_data();
    void nonHexFails();

    void iniRead_data();
    void iniRead();
    void iniWrite_data();
    void iniWrite();
    void storeMissingReadsEmpty();
    void storeUnreadableIsAnError();
    void storeWriteKeepsOldOnFailure();
    void normalise_data();
    void normalise();
};

// Vectors worked out by hand for the default build constants (52845, 22719, 13849).
void TestCrypt::knownVectors_data() {
    QTest::addColumn<QString>("plain");
    QTest::addColumn<QString>("cipher");
    QTest::newRow("empty") << QString() << QString();
    // The first byte is the letter xored with the high byte of the starting key: 52845 is 0xCE6D,
    // and 0x41 xor 0xCE gives 0x8F.
    QTest::newRow("one") << "A"
                         << "8F";
    // Each cipher byte feeds the key for the next letter, so A gives D3 here and not 8F. After C
    // gives 8D (141), the key is (52845 + 141) * 22719 + 13849 modulo 65536 = 37535, or 0x929F,
    // and 0x41 xor 0x92 is 0xD3.
    QTest::newRow("word") << "CARTUVIA"
                          << "8D3F463E13F44802";
    QTest::newRow("inner blank") << "PROVA 1"
                                 << "9E25935DB177B9";
    // Accented letters count as one byte each, by their Latin-1 code: È is 0xC8, and 0xC8 xor 0xCE
    // is 06. In UTF-8 the two letters would give four bytes and eight digits.
    QTest::newRow("latin-1") << QStringLiteral("ÈÀ") << "0605";
}

void TestCrypt::knownVectors() {
    QFETCH(QString, plain);
    QFETCH(QString, cipher);
    QCOMPARE(Crypt::Encrypt(plain), cipher);
    // Comparing with a filled optional catches both a refused cipher text and a wrong plain text.
    QCOMPARE(Crypt::Decrypt(cipher), std::optional<QString>(plain));
}

void TestCrypt::roundTrip_data() {
    QTest::addColumn<QString>("plain");
    QTest::newRow("empty") << QString();
    QTest::newRow("one") << "Z";
    QTest::newRow("symbols") << "P@ss W0rd!~";
    // Codes 0 to 255 in one text, so a zero character in front must not end it early; the cipher
    // text has to be 512 digits long.
    QString all;
    for (int c = 0; c < 256; ++c)
        all += QChar(c);
    QTest::newRow("every byte") << all;
    QString longText;
    for (int i = 0; i < 300; ++i)
        longText += QChar(u'A' + i % 26);
    QTest::newRow("300 characters") << longText;
}

void TestCrypt::roundTrip() {
    QFETCH(QString, plain);
    const QString cipher = Crypt::Encrypt(plain);
    QCOMPARE(cipher.size(), plain.size() * 2);
    // Digits must come out in upper case, although decrypting takes lower case as well.
    for (QChar c : cipher)
        QVERIFY2(QStringLiteral("0123456789ABCDEF").contains(c), qPrintable(cipher));
    QCOMPARE(Crypt::Decrypt(cipher), std::optional<QString>(plain));
}

void TestCrypt::decryptForms_data() {
    QTest::addColumn<QString>("cipher");
    QTest::addColumn<QString>("plain");
    QTest::newRow("lower-case hex") << "8dd33a3aa9b2ccce"
                                    << "CARTUVIA";
    // Decrypting works on whole pairs: of these 17 digits the first 16 make eight letters and the
    // last one is dropped.
    QTest::newRow("odd last digit ignored") << "8D3F463E13F448027"
                                            << "CARTUVIA";
    // With no whole pair there is nothing to decipher, which is a success with an empty text and
    // not a failure.
    QTest::newRow("a single digit") << "8"
                                    << "";
    // Characters above 255 keep their low 8 bits: € (20AC) enciphers like code AC.
    QTest::newRow("wide character") << Crypt::Encrypt(QStringLiteral("€")) << QString(QChar(0xAC));
}

void TestCrypt::decryptForms() {
    QFETCH(QString, cipher);
    QFETCH(QString, plain);
    QCOMPARE(Crypt::Decrypt(cipher), std::optional<QString>(plain));
}

// One bad pair anywhere makes the whole text fail; no part that was deciphered before it is handed
// back.
void TestCrypt::nonHexFails_data() {
    QTest::addColumn<QString>("cipher");
    QTest::newRow("letter G") << "8G";
    QTest::newRow("bad pair last") << "8DD3ZZ";
    // The blank falls into the second pair, " D". Blanks are not skipped, or the remaining digits
    // would pair up as 8D D3 and pass.
    QTest::newRow("blank in a pair") << "8D D3";
    // Number parsers often accept a sign, which would turn this pair into the value 1, so the
    // digits themselves have to be checked.
    QTest::newRow("sign") << "+1";
    // Unicode counts this character as a decimal digit, so a general digit test would let it
    // through; just the ASCII hex digits may pass.
    QTest::newRow("wide digit") << QStringLiteral("8\u0661"); // Arabic-Indic one
}

void TestCrypt::nonHexFails() {
    QFETCH(QString, cipher);
    QVERIFY(!Crypt::Decrypt(cipher).has_value());
}

void TestCrypt::iniRead_data() {
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QString>("value");
    QTest::newRow("plain") << QByteArray("[Accesso]\r\nValore=8F\r\n") << "8F";
    QTest::newRow("lf only") << QByteArray("[Accesso]\nValore=8F") << "8F";
    QTest::newRow("names in any case, blanks")
        << QByteArray("[accesso]\r\n  valore = 8F \r\n") << "8F";
    // The key also stands in the sections before and after, so the search has to begin at the
    // right header and use the value found there.
    QTest::newRow("other sections") << QByteArray("[Altro]\r\nValore=11\r\n[Accesso]\r\n"
                                                  "Chiave=22\r\nValore=8F\r\n[Fine]\r\nValore=33")
                                    << "8F";
    // The search ends at the next header: the 8F under [X] must not be taken for the missing key.
    QTest::newRow("missing key") << QByteArray("[Accesso]\r\nChiave=22\r\n[X]\r\nValore=8F\r\n")
                                 << "";
    QTest::newRow("missing section") << QByteArray("Valore=8F\r\n") << "";
    QTest::newRow("empty file") << QByteArray() << "";
    QTest::newRow("utf-8 mark") << QByteArray("\xEF\xBB\xBF[Accesso]\r\nValore=8F\r\n") << "8F";
}

void TestCrypt::iniRead() {
    QFETCH(QByteArray, ini);
    QFETCH(QString, value);
    QCOMPARE(passwordstore::iniValue(ini, QStringLiteral("Accesso"), QStringLiteral("Valore")),
             value);
}

void TestCrypt::iniWrite_data() {
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    QTest::newRow("new file") << QByteArray() << QByteArray("[Accesso]\r\nValore=ABCD\r\n");
    QTest::newRow("replace") << QByteArray("[Accesso]\r\nValore=8F\r\n")
                             << QByteArray("[Accesso]\r\nValore=ABCD\r\n");
    // The new line takes the line end the file already uses and loses the blanks around the equals
    // sign; all other lines stay byte for byte, the comment included.
    QTest::newRow("keeps lf and others")
        << QByteArray("; nota\n[Altro]\nValore=11\n[Accesso]\nX=1\nValore = 8F\n[Fine]\nY=2\n")
        << QByteArray("; nota\n[Altro]\nValore=11\n[Accesso]\nX=1\nValore=ABCD\n[Fine]\nY=2\n");
    // A new key goes after the last filled line of its section, so the empty line before [Fine]
    // still parts the two sections.
    QTest::newRow("adds key to section")
        << QByteArray("[Accesso]\r\nX=1\r\n\r\n[Fine]\r\n")
        << QByteArray("[Accesso]\r\nX=1\r\nValore=ABCD\r\n\r\n[Fine]\r\n");
    QTest::newRow("adds section") << QByteArray("[Altro]\r\nY=2\r\n")
                                  << QByteArray("[Altro]\r\nY=2\r\n[Accesso]\r\nValore=ABCD\r\n");
    QTest::newRow("keeps the utf-8 mark")
        << QByteArray("\xEF\xBB\xBF[Accesso]\r\nValore=8F\r\n")
        << QByteArray("\xEF\xBB\xBF[Accesso]\r\nValore=ABCD\r\n");
    // The second mark is text of the first line, which is then no section; dropping the first
    // mark on writing made that line a section with an empty value on the next read.
    QTest::newRow("two marks")
        << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF[Accesso]\r\nValore=\r\n")
        << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF[Accesso]\r\nValore=\r\n[Accesso]\r\nValore=ABCD\r\n");
}

void TestCrypt::iniWrite() {
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    const QByteArray written = passwordstore::iniWithValue(
        before, QStringLiteral("Accesso"), QStringLiteral("Valore"), QStringLiteral("ABCD"));
    QCOMPARE(written, after);
    // Reading back what was written shows that the writer and the reader agree on where the
    // section and key are.
    QCOMPARE(passwordstore::iniValue(written, QStringLiteral("Accesso"), QStringLiteral("Valore")),
             QStringLiteral("ABCD"));
}

void TestCrypt::storeMissingReadsEmpty() {
    TempProgramFolder folder;
    QCOMPARE(passwordstore::path(), folder.file(QStringLiteral("unins000.dll")));
    // A store that does not exist yet is no error: the optional is filled and holds an empty text,
    // unlike the unreadable store in the next test.
    QCOMPARE(passwordstore::readValue(), std::optional<QString>(QString()));
}

void TestCrypt::storeUnreadableIsAnError() {
    TempProgramFolder folder;
    // A folder where the store should be: it exists but cannot be read as a file.
    QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("unins000.dll")));
    QVERIFY(!passwordstore::readValue().has_value());
    QVERIFY(!passwordstore::writeValue(QStringLiteral("8F")));
}

void TestCrypt::storeWriteKeepsOldOnFailure() {
    TempProgramFolder folder;
    const QByteArray old("[Accesso]\r\nValore=8F\r\n");
    folder.write(QStringLiteral("unins000.dll"), old);
    {
        // The new contents need 36 bytes, so a limit of 8 makes the write fail partway. The inner
        // block lifts the limit again before the file is read and the write repeated.
        FileSizeLimit limit(8);
        QVERIFY(!passwordstore::writeValue(QStringLiteral("8D3F463E13F44802")));
    }
    QCOMPARE(folder.read(QStringLiteral("unins000.dll")), old);
    // The failed write must not leave a half-written or temporary file beside the store either.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{"unins000.dll"});
    // And without the fault the same write goes through.
    QVERIFY(passwordstore::writeValue(QStringLiteral("8D3F463E13F44802")));
    QCOMPARE(folder.read(QStringLiteral("unins000.dll")),
             QByteArray("[Accesso]\r\nValore=8D3F463E13F44802\r\n"));
}

void TestCrypt::normalise_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    QTest::newRow("a-z") << "Cartuvia"
                         << "CARTUVIA";
    // Blanks, tabs and line ends go at both ends, while the blank between the words stays as part
    // of the password.
    QTest::newRow("ends trimmed, inner kept") << " \t pro va\r\n"
                                              << "PRO VA";
    // Only a to z are raised. A full Unicode upper-casing would turn é into É and so give a
    // different cipher text.
    QTest::newRow("accents untouched") << QStringLiteral("perché") << QStringLiteral("PERCHé");
    QTest::newRow("control characters") << QStringLiteral("\x01x\x1f") << "X";
}

void TestCrypt::normalise() {
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    QCOMPARE(passwordstore::normalise(typed), stored);
}

// The guiless main creates no GUI application object, so these tests run without a display and
// must not create widgets.
QTEST_GUILESS_MAIN(TestCrypt)
#include "tst_crypt.moc"
