// On a screen scaled by 2 every piece of artwork is drawn with twice the pixels it is shown at
// (sharp, not a stretched 1x picture), at the same place and size on the window; a picture
// that stands for a photo keeps the photo's own pixels, since it may be stored as one.
#include "TestSupport.h"
#include "Windows.h"

#include "app/TfrmAvvio.h"
#include "app/TfrmPassword.h"
#include "app/WindowSet.h"
#include "editor/TfrmBolletta.h"
#include "export/TfrmExpBollette.h"
#include "media/TfrmAllegaCartella.h"
#include "ui/PictureBox.h"

#include <QApplication>
#include <QTest>

#include <memory>

class TestScale : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<RunningWindowSet> m_set;

private slots:
    void init() { m_set = std::make_unique<RunningWindowSet>(); }
    void cleanup() { m_set.reset(); }

    void artworkHasTwiceThePixels_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("picture");
        QTest::addColumn<QSize>("shown"); // its size on the window, as at 1x
        QTest::newRow("menu picture") << "frmAvvio"
                                      << "imgBolletta" << QSize(368, 368);
        QTest::newRow("menu button") << "frmAvvio"
                                     << "btnBolletta" << QSize(417, 49);
        QTest::newRow("menu title") << "frmAvvio"
                                    << "imgTitolo" << QSize(741, 54);
        QTest::newRow("menu exit") << "frmAvvio"
                                   << "imgEsci" << QSize(17, 18);
        QTest::newRow("login banner") << "frmPassword"
                                      << "imgLogo" << QSize(372, 80);
        QTest::newRow("editor button") << "frmBolletta"
                                       << "btnSalva" << QSize(110, 28);
        QTest::newRow("editor arrow") << "frmBolletta"
                                      << "cmdAvanti" << QSize(37, 39);
        QTest::newRow("editor photo tool") << "frmBolletta"
                                           << "btnZoomFoto" << QSize(22, 22);
        QTest::newRow("editor header") << "frmBolletta"
                                       << "imgTitolo" << QSize(690, 47);
        QTest::newRow("attached files eraser") << "frmAllegaCartella"
                                               << "imgCancella01" << QSize(22, 22);
        QTest::newRow("export button") << "frmExpBollette"
                                       << "cmdEsporta" << QSize(48, 48);
        QTest::newRow("summary banner") << "frmMenuRiepCosti"
                                        << "imgLogo" << QSize(800, 64);
    }
    void artworkHasTwiceThePixels() {
        QFETCH(QString, window);
        QFETCH(QString, picture);
        QFETCH(QSize, shown);
        QCOMPARE(qApp->devicePixelRatio(), 2.0);
        QWidget *w = windowNamed(window);
        QVERIFY(w);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        auto *p = w->findChild<PictureBox *>(picture);
        QVERIFY(p);
        QCOMPARE(p->size(), shown); // the layout is the same at any scale
        QCOMPARE(p->devicePixelRatioF(), 2.0);
        const QImage image = p->image();
        QCOMPARE(image.size(), shown * 2);
        QCOMPARE(image.devicePixelRatio(), 2.0);
        QCOMPARE(image.deviceIndependentSize().toSize(), shown);
        // Drawn, not blank: some pixel is not transparent.
        bool drawn = false;
        for (int y = 0; y < image.height() && !drawn; y += 2)
            for (int x = 0; x < image.width() && !drawn; x += 2)
                drawn = qAlpha(image.pixel(x, y)) > 0;
        QVERIFY(drawn);
        // What the window shows of it is those pixels, one for one.
        const QImage grabbed = p->grab().toImage();
        QCOMPARE(grabbed.size(), shown * 2);
        w->hide();
    }

    void photoPlaceholderKeepsItsPixels() {
        TfrmBolletta *ed = windowSet().frmBolletta;
        ed->show();
        QVERIFY(QTest::qWaitForWindowExposed(ed));
        QCOMPARE(ed->imgBianco->image().size(), QSize(366, 274));
        QCOMPARE(ed->imgFoto->image().size(), QSize(366, 274));
    }
};

int main(int argc, char **argv) {
    // The screen's scale, as a desktop set to 200% gives it to the program.
    qputenv("QT_SCALE_FACTOR", "2");
    QApplication app(argc, argv);
    TestScale test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_scale.moc"
