// The zoom window: the editor's photo as large as the screen allows, closed by a click on the
// photo or on its panel, and the editor's own photo never touched.
#include "Click.h"
#include "TestSupport.h"

#include "editor/TfrmBolletta.h"
#include "media/TfrmZoom.h"
#include "app/WindowSet.h"

#include <QScreen>
#include <QTest>

class TestZoom : public QObject {
    Q_OBJECT

private slots:
    void init() { createWindowSet(); }
    void cleanup() { destroyWindowSet(); }

    void closesOnClick_data() {
        QTest::addColumn<bool>("onPhoto"); // click the photo, or the panel around it
        QTest::newRow("photo") << true;
        QTest::newRow("panel") << false;
    }
    void closesOnClick() {
        QFETCH(bool, onPhoto);
        TfrmBolletta *ed = windowSet().frmBolletta;
        ed->show();
        SeamDoubles seams;
        QImage photo(1600, 1200, QImage::Format_RGB32);
        photo.fill(Qt::darkYellow);
        ed->imgFoto->setImage(photo);

        QSize panelSize, photoSize;
        QString title;
        bool closed = false;
        seams.onModal = [&](QDialog *d) {
            auto *z = qobject_cast<TfrmZoom *>(d);
            if (!z)
                return int(QDialog::Rejected);
            title = z->windowTitle();
            z->show();
            panelSize = z->panContainer->size();
            photoSize = z->imgFoto->size();
            // Changing the zoom's copy must not reach the editor.
            QImage copy = z->imgFoto->image();
            copy.fill(Qt::black);
            z->imgFoto->setImage(copy);
            QWidget *target = onPhoto ? static_cast<QWidget *>(z->imgFoto) : z->panContainer;
            if (!onPhoto)
                z->imgFoto->resize(10, 10); // leave some panel free to click on
            clickOn(target, QPoint(target->width() - 2, target->height() - 2));
            closed = !z->isVisible();
            return z->result();
        };
        ed->btnZoomFotoClick();
        QCOMPARE(title, QStringLiteral(" Fai clic sulla foto per chiudere questa finestra"));
        const QSize screen = QGuiApplication::primaryScreen()->size();
        QCOMPARE(panelSize, screen - QSize(60, 90));
        QCOMPARE(photoSize, screen - QSize(60, 90));
        QVERIFY(closed);
        QCOMPARE(ed->imgFoto->image(), photo);
    }
};

QTEST_MAIN(TestZoom)
#include "tst_zoom.moc"
