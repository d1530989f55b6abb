// The editor of an installation whose code-reading module is missing: a photo with a payment
// code loads as any photo, nothing is asked, no box changes, and the reason goes to the log.
// (The test folder of the modules is removed, and the build folder of the tests holds none.)
#include "Click.h"
#include "CodeFixtures.h"
#include "TestSupport.h"

#include "base/Modules.h"
#include "editor/TfrmBolletta.h"
#include "app/WindowSet.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

class TestEditorNoModule : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    void initTestCase() { modules::setFolder(QString()); }

    void photoWithCodeLoadsAndNothingIsAsked() {
        QVERIFY(m_dir.isValid());
        const QString png = m_dir.filePath("qr.png");
        const QString notice = codefixtures::noticeNumber(QStringLiteral("3020000000004567"));
        QString failure = codefixtures::drawSymbol(
            codefixtures::Symbol::Qr,
            codefixtures::pagoPaPayload(notice, QStringLiteral("80015010723"),
                                        QStringLiteral("8540")),
            png);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        const QString photo = m_dir.filePath("qr.jpg");
        failure = codefixtures::placeOnPage(png, 800, 1250, {}, photo);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));

        createWindowSet();
        TempProgramFolder folder;
        SeamDoubles seams;
        TfrmBolletta *ed = windowSet().frmBolletta;
        ed->setWindowState(Qt::WindowNoState);
        ed->show();
        ed->setGeometry(0, 0, 1016, 713);
        QVERIFY(QTest::qWaitForWindowExposed(ed));
        QStringList before;
        for (int f = 0; f <= int(Field::Timbro); ++f)
            before << ed->fieldBox(Field(f))->text();

        QTest::ignoreMessage(QtWarningMsg,
                             "cartuvia: manca il modulo di lettura dei codici di pagamento "
                             "(cartuvia_scan.so): reinstallare il programma");
        QSignalSpy finished(ed, &TfrmBolletta::codeScanFinished);
        seams.fileDialogAnswers << photo;
        QVERIFY(clickOn(ed->btnCaricaFoto));
        QCOMPARE(seams.fileDialogRequests.size(), 1);
        // Without the module the reading ends at once, maybe while the click is delivered.
        QVERIFY(!finished.isEmpty() || finished.wait(20000));

        QVERIFY(seams.messages.isEmpty());
        QCOMPARE(ed->imgFoto->image().size(), QImage(photo).size());
        QStringList after;
        for (int f = 0; f <= int(Field::Timbro); ++f)
            after << ed->fieldBox(Field(f))->text();
        QCOMPARE(after, before);
        destroyWindowSet();
    }
};

QTEST_MAIN(TestEditorNoModule)
#include "tst_editor_nomodule.moc"
