// Every window opens whole on a small screen: a 2400x1700 laptop screen at a scale of 2, 1200
// by 850 points to lay windows out on. A window larger than that would put its buttons off
// the screen.
#include "TestSupport.h"
#include "Windows.h"

#include "app/TfrmAvvio.h"
#include "app/WindowSet.h"
#include "ui/Tools.h"

#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// What is off the screen of a window shown, or nothing.
QString offScreen(QWidget *w) {
    const QRect free = w->screen()->availableGeometry();
    const QRect frame = w->frameGeometry();
    // A maximized window is placed by the desktop on its free area; its size must fit.
    if (free.contains(frame) ||
        (w->isMaximized() && frame.width() <= free.width() && frame.height() <= free.height()))
        return {};
    return QStringLiteral("%1 at %2,%3 %4x%5 on a screen of %6x%7")
        .arg(w->objectName())
        .arg(frame.x())
        .arg(frame.y())
        .arg(frame.width())
        .arg(frame.height())
        .arg(free.width())
        .arg(free.height());
}

} // namespace

class TestScreenFit : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<RunningWindowSet> m_set;

private slots:
    void init() { m_set = std::make_unique<RunningWindowSet>(QList<TScheda>{sampleCard(1), sampleCard(2)}); }
    void cleanup() { m_set.reset(); }

    void theScreenIsSmall() {
        QCOMPARE(qApp->primaryScreen()->availableGeometry().size(), QSize(1200, 850));
    }

    void everyWindowFits_data() {
        QTest::addColumn<QString>("window");
        createWindowSet();
        for (QWidget *w : allWindows())
            QTest::newRow(qPrintable(w->objectName())) << w->objectName();
        destroyWindowSet();
    }
    void everyWindowFits() {
        QFETCH(QString, window);
        QWidget *w = windowNamed(window);
        QVERIFY(w);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        const QString fault = offScreen(w);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        w->hide();
    }

    // The windows of the main menu's row of tools, as each opens.
    void everyToolFits() {
        QVERIFY(!tools::all().empty());
        for (const tools::Tool &tool : tools::all()) {
            QString fault;
            m_set->seams.onModal = [&fault](QDialog *d) {
                d->show();
                if (!QTest::qWaitForWindowExposed(d))
                    fault = QStringLiteral("not shown");
                else
                    fault = offScreen(d);
                d->hide();
                return int(QDialog::Rejected);
            };
            tools::open(tool.name, windowSet().frmAvvio);
            QVERIFY2(fault.isEmpty(), qPrintable(tool.name + QStringLiteral(": ") + fault));
        }
    }
};

int main(int argc, char **argv) {
    // A laptop screen at 200%, as the desktop gives it to the program.
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("screen.json"));
    QFile f(config);
    if (!f.open(QIODevice::WriteOnly) ||
        f.write(R"({"synchronousWindowSystemEvents": false, "windowFrameMargins": false,
                    "screens": [{"name": "Portatile", "x": 0, "y": 0, "width": 2400,
                                 "height": 1700, "logicalDpi": 96, "logicalBaseDpi": 96,
                                 "dpr": 1}]})") < 0)
        return 1;
    f.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(config));
    qputenv("QT_SCALE_FACTOR", "2");
    QApplication app(argc, argv);
    TestScreenFit test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_screenfit.moc"
