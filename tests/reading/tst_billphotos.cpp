// Our bills photographed with a phone: 12 megapixels, the page in perspective on a darker
// table, lit from one side, with the camera's noise (BillFixtures). Each field is compared with
// what the page states (FieldTally.h).
#include "FieldTally.h"
#include "reading/PageText.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace reading;

class TestBillPhotos : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    Tally m_tally;

private slots:
    void photos_data() {
        QTest::addColumn<QString>("name");
        for (const billfixtures::Bill &b : billfixtures::bills())
            QTest::newRow(qPrintable(b.name)) << b.name;
    }
    void photos() {
        QFETCH(QString, name);
        const billfixtures::Bill bill = billfixtures::bill(name);
        const QString jpg = m_dir.filePath(name + QStringLiteral(".jpg"));
        const QString made = billfixtures::writePhoto(bill, jpg);
        QVERIFY2(made.isEmpty(), qPrintable(made));
        const Document d = readDocument(jpg);
        QVERIFY2(d.error.isEmpty(), qPrintable(d.error));
        m_tally.compare(bill, readFields(d));
        // Straightened onto an A4 page at 300 dpi.
        QVERIFY(d.pages.first().picture);
        QCOMPARE(d.pages.first().picture->size(), QSize(2480, 3508));
    }
    void shares() { m_tally.report("foto 12 MP"); }
};

QTEST_MAIN(TestBillPhotos)
#include "tst_billphotos.moc"
