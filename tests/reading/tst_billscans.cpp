// Our bills as a reader meets them on paper, scanned at 300 dpi with a slant: each field is
// compared with what the page states (FieldTally.h).
#include "FieldTally.h"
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
    void shares() { m_tally.report("scansione 300 dpi"); }
};

QTEST_MAIN(TestBillScans)
#include "tst_billscans.moc"
