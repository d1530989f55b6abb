// Our bills as a reader meets them on paper, scanned at 300 dpi with a slant: each field is
// compared with what the page states (FieldTally.h).
#include "FieldTally.h"
#include "reading/BillReader.h"
#include "reading/PageText.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace reading;

class TestBillScans : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    Tally m_tally;

private slots:
    void scans_data() {
        QTest::addColumn<QString>("name");
        for (const billfixtures::Bill &b : billfixtures::bills())
            QTest::newRow(qPrintable(b.name)) << b.name;
    }
    void scans() {
        QFETCH(QString, name);
        const billfixtures::Bill bill = billfixtures::bill(name);
        const QString png = m_dir.filePath(name + QStringLiteral(".png"));
        QVERIFY(billfixtures::scanOf(bill, 0, 1.2).save(png));
        const Document d = readDocument(png);
        QVERIFY2(d.error.isEmpty(), qPrintable(d.error));
        QCOMPARE(d.pages.first().source, Page::Source::Ocr);
        m_tally.compare(bill, readFields(d));
    }
    // Notices in instalments scanned: one card per instalment, compared card by card.
    void noticeScans_data() { noticeRows(); }
    void noticeScans() {
        QFETCH(int, which);
        const billfixtures::Bill notice = billfixtures::instalmentNotices().at(which);
        const QString png = m_dir.filePath(notice.name + QStringLiteral(".png"));
        QVERIFY(billfixtures::scanOf(notice, 0, 1.2).save(png));
        const BillReading r = readBill(png);
        QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
        const QString differs = cardsDiffer(notice, r.cards);
        QVERIFY2(differs.isEmpty(), qPrintable(differs));
        QCOMPARE(r.cards.first().sources.value(int(Field::Importo)).how, QStringLiteral("ocr"));
    }
    void shares() { m_tally.report("scansione 300 dpi"); }
};

QTEST_MAIN(TestBillScans)
#include "tst_billscans.moc"
