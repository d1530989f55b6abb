// The main menu: its pictures, the screens and dialogs they open, and the end of the program.
#include "ProgramEnd.h"
#include "Click.h"
#include "TestSupport.h"

#include "BuildConfig.h"
#include "app/HelpPages.h"
#include "app/TfrmAvvio.h"
#include "app/TfrmGuida.h"
#include "app/TfrmInfo.h"
#include "app/TfrmSplash.h"
#include "editor/TfrmBolletta.h"
#include "summary/TfrmMenuRiepCosti.h"
#include "ui/PictureBox.h"
#include "app/WindowSet.h"
#include "ui/Tools.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMap>
#include <QToolButton>
#include <QTest>
#include <memory>

namespace {

} // namespace

// Builds the program's whole set of windows for each test and works the main menu as a user would,
// by mouse, keyboard and close box. Clicks lead either to another screen that replaces the menu,
// to a modal dialog owned by it, to the shell or to the end of the program. Doubles record the
// modal dialogs, file dialogs, messages and shell calls, so every test can also state what must
// not have happened. The data rows carry the object names by which the pictures and buttons are
// looked up, so renaming a widget breaks its rows.
class TestMenu : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void pictures_data();
    void pictures();
    void processFormats();
    void screens_data();
    void screens();
    void decorationsDoNothing_data();
    void decorationsDoNothing();
    void webStripOpensSite();
    void dialogs_data();
    void dialogs();
    void helpOpensMainPage();
    void exitPictureEndsProgram();
    void closeBoxEndsProgram();
    void toolRow();
    void toolRowOpensTools_data();
    void toolRowOpensTools();

private:
    // Must outlive the windows, since they reach the outside world through these doubles.
    std::unique_ptr<SeamDoubles> seamDoubles;
    std::unique_ptr<TempProgramFolder> folder;
    // Borrowed from the window set, which is rebuilt for each test; the pointer is good only
    // between init and cleanup.
    TfrmAvvio *menu = nullptr;
};

void TestMenu::init() {
    seamDoubles = std::make_unique<SeamDoubles>();
    folder = std::make_unique<TempProgramFolder>();
    // The doubles and the folder are in place first, so that the windows find both as soon as they
    // are created.
    createWindowSet();
    menu = windowSet().frmAvvio;
    menu->show();
}

void TestMenu::cleanup() {
    // The reverse of init: the windows go while the folder and the doubles they use are still
    // there.
    destroyWindowSet();
    folder.reset();
    seamDoubles.reset();
}

void TestMenu::pictures_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<bool>("hand");
    QTest::newRow("imgInfo") << "imgInfo" << QRect(14, 14, 30, 30) << true;
    QTest::newRow("imgGuida") << "imgGuida" << QRect(952, 16, 29, 28) << true;
    QTest::newRow("imgCopyright") << "imgCopyright" << QRect(16, 660, 23, 22) << true;
    QTest::newRow("imgEsci") << "imgEsci" << QRect(960, 662, 17, 18) << true;
    QTest::newRow("imgSito") << "imgSito" << QRect(17, 628, 961, 22) << true;
    // Positions count from the panel's corner. The two halves mirror each other at a distance of
    // 476: 74 and 550 for the pictures, 50 and 526 for the buttons below them.
    QTest::newRow("imgBolletta") << "imgBolletta" << QRect(74, 162, 368, 368) << true;
    QTest::newRow("btnBolletta") << "btnBolletta" << QRect(50, 538, 417, 49) << true;
    QTest::newRow("imgRiepilogo") << "imgRiepilogo" << QRect(550, 162, 368, 368) << true;
    QTest::newRow("btnRiepilogo") << "btnRiepilogo" << QRect(526, 538, 417, 49) << true;
    // The last three rows are plain decoration, so they must not show the hand that promises a
    // click.
    QTest::newRow("imgTitolo") << "imgTitolo" << QRect(166, 28, 741, 54) << false;
    QTest::newRow("imgLogo") << "imgLogo" << QRect(88, 18, 66, 65) << false;
    QTest::newRow("imgSottotitolo") << "imgSottotitolo" << QRect(17, 96, 961, 22) << false;
}

void TestMenu::pictures() {
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(bool, hand);
    auto *p = menu->findChild<PictureBox *>(name);
    QVERIFY(p);
    QCOMPARE(p->geometry(), geometry);
    QVERIFY2(p->hasImage(), "the artwork did not load");
    // The size is taken in logical pixels, so artwork for a dense screen fits as well: 736 by 736
    // pixels at a ratio of 2 count as 368 by 368. A different size would mean that the picture is
    // scaled or cut.
    QCOMPARE(p->image().deviceIndependentSize().toSize(), geometry.size());
    QCOMPARE(p->cursor().shape() == Qt::PointingHandCursor, hand);
    // The pictures sit on the centred 995x692 panel.
    QCOMPARE(p->parentWidget()->size(), QSize(995, 692));
    // The halves are whole-number divisions, as pixels are: a menu 1920 wide puts the panel at
    // (1920 - 995) / 2 = 462.
    QCOMPARE(p->parentWidget()->pos(),
             QPoint((menu->width() - 995) / 2, (menu->height() - 692) / 2));
}

void TestMenu::processFormats() {
    // A default QLocale is asked, so this checks the setting of the whole process, with the
    // decimal comma, and not one of the menu alone.
    QCOMPARE(QLocale().decimalPoint(), QStringLiteral(","));
    QCOMPARE(menu->windowTitle(), QStringLiteral(" Cartuvia"));
    // The state is a set of flags, so the maximised one is tested by itself and others may be set
    // beside it.
    QVERIFY(menu->windowState() & Qt::WindowMaximized);
}

void TestMenu::screens_data() {
    QTest::addColumn<QString>("picture");
    QTest::addColumn<bool>("editor");
    QTest::newRow("imgBolletta") << "imgBolletta" << true;
    QTest::newRow("btnBolletta") << "btnBolletta" << true;
    QTest::newRow("imgRiepilogo") << "imgRiepilogo" << false;
    QTest::newRow("btnRiepilogo") << "btnRiepilogo" << false;
}

void TestMenu::screens() {
    QFETCH(QString, picture);
    QFETCH(bool, editor);
    clickOn(menu->findChild<QWidget *>(picture));
    // The two screens are of different classes, and the conditional needs one common type, hence
    // the casts to QWidget.
    QWidget *target = editor ? static_cast<QWidget *>(windowSet().frmBolletta)
                             : static_cast<QWidget *>(windowSet().frmMenuRiepCosti);
    QWidget *other = editor ? static_cast<QWidget *>(windowSet().frmMenuRiepCosti)
                            : static_cast<QWidget *>(windowSet().frmBolletta);
    QVERIFY(target->isVisible());
    QVERIFY(!other->isVisible());
    // The screen takes the place of the menu instead of lying over it as a dialog would, which is
    // also why no modal class may be recorded.
    QVERIFY(!menu->isVisible());
    QVERIFY(seamDoubles->modalClasses.isEmpty());
}

void TestMenu::decorationsDoNothing_data() {
    QTest::addColumn<QString>("picture");
    QTest::newRow("imgTitolo") << "imgTitolo";
    QTest::newRow("imgLogo") << "imgLogo";
    QTest::newRow("imgSottotitolo") << "imgSottotitolo";
}

void TestMenu::decorationsDoNothing() {
    QFETCH(QString, picture);
    clickOn(menu->findChild<QWidget *>(picture));
    QVERIFY(menu->isVisible());
    QVERIFY(seamDoubles->modalClasses.isEmpty());
    // All three records have to stay empty, or a click that opened something outside the menu
    // would go unseen.
    QVERIFY(seamDoubles->shellOpened.isEmpty());
    QVERIFY(seamDoubles->messages.isEmpty());
}

void TestMenu::webStripOpensSite() {
    clickOn(menu->imgSito);
    QCOMPARE(seamDoubles->shellOpened, QStringList{QStringLiteral(CARTUVIA_WEB_ADDRESS)});
    QVERIFY(menu->isVisible());
    QVERIFY(seamDoubles->modalClasses.isEmpty());
}

void TestMenu::dialogs_data() {
    QTest::addColumn<QString>("picture");
    QTest::addColumn<QString>("dialogClass");
    QTest::newRow("imgInfo") << "imgInfo"
                             << "TfrmInfo";
    QTest::newRow("imgCopyright") << "imgCopyright"
                                  << "TfrmSplash";
    QTest::newRow("imgGuida") << "imgGuida"
                              << "TfrmGuida";
}

void TestMenu::dialogs() {
    QFETCH(QString, picture);
    QFETCH(QString, dialogClass);
    // Kept for the count only: the dialogs are gone by the end of the test, so these pointers must
    // not be followed there.
    QList<QDialog *> seen;
    seamDoubles->onModal = [&](QDialog *d) {
        seen << d;
        // The checks sit in a lambda of their own because a failing QtTest macro returns without a
        // value, while the hook has to return an int.
        [&] {
            // A fresh window owned by the menu, never the start-up instance.
            QCOMPARE(d->parentWidget(), static_cast<QWidget *>(menu));
            QVERIFY(d != static_cast<QDialog *>(windowSet().frmInfo));
            QVERIFY(d != static_cast<QDialog *>(windowSet().frmSplash));
            QVERIFY(d != static_cast<QDialog *>(windowSet().frmGuida));
        }();
        return 0;
    };
    // Two clicks, two dialogs: the second run shows that the picture still works after the first
    // dialog has been closed and destroyed.
    clickOn(menu->findChild<QWidget *>(picture));
    clickOn(menu->findChild<QWidget *>(picture));
    QCOMPARE(seamDoubles->modalClasses, (QStringList{dialogClass, dialogClass}));
    QCOMPARE(seen.size(), 2);
    // Destroyed after closing: nothing of them is left under the menu.
    QCOMPARE(menu->findChildren<QDialog *>().size(), 0);
    QVERIFY(menu->isVisible());
}

void TestMenu::helpOpensMainPage() {
    QString title, body;
    seamDoubles->onModal = [&](QDialog *d) {
        auto *g = qobject_cast<TfrmGuida *>(d);
        title = g->lblTitolo->text();
        body = g->txtGuida->toPlainText();
        return 0;
    };
    clickOn(menu->imgGuida);
    QCOMPARE(title, QStringLiteral("Uno sguardo ad Cartuvia."));
    // The text control ends lines with a single LF, so the page's CR LF pairs are reduced to that
    // before the comparison.
    QCOMPARE(body, helpMainPage().body.replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

void TestMenu::exitPictureEndsProgram() {
    // The click is passed in as a function, so that the helper can watch for the end of the
    // program while it happens.
    QVERIFY(endsTheProgram([this] { clickOn(menu->imgEsci); }));
}

void TestMenu::closeBoxEndsProgram() {
    QWidget bystander; // so that the end is not merely the last window closing
    bystander.show();
    QVERIFY(endsTheProgram([this] { menu->close(); }));
    QVERIFY(!menu->isVisible());
}

// The row of tools lies in the free strip between the two large buttons and the web address,
// each button labelled and named for a screen reader.
void TestMenu::toolRow() {
    const QStringList names{QStringLiteral("btnCalendario"), QStringLiteral("btnAttese"),
                            QStringLiteral("btnImporta"), QStringLiteral("btnAndamento"),
                            QStringLiteral("btnCopie")};
    const QStringList labels{QStringLiteral("Scadenze nel calendario"),
                             QStringLiteral("Bollette attese"), QStringLiteral("Importa bollette"),
                             QStringLiteral("Andamento delle spese"),
                             QStringLiteral("Copie di sicurezza")};
    // The conflict copies' tool is in the row only while the folder holds conflict copies.
    QCOMPARE(menu->toolButtons.size(), names.size() + 1);
    QToolButton *conflicts = menu->toolButtons.last();
    QCOMPARE(conflicts->objectName(), QStringLiteral("btnConflitti"));
    QVERIFY(!conflicts->isVisible());
    // The strip covers the rows 588 to 627. The large buttons end at 538 + 49 = 587, so their last
    // row is 586, and imgSito begins at 628.
    const QRect strip(17, 588, 961, 40); // below btnBolletta/btnRiepilogo, above imgSito
    // Run once with five buttons and once with six, because a sixth button may shift or narrow the
    // others. A failed check leaves just this lambda, but is still counted against the test.
    const auto checkRow = [&](const QStringList &names, const QStringList &labels) {
        for (int i = 0; i < names.size(); ++i) {
            QToolButton *b = menu->toolButtons[i];
            QCOMPARE(b->objectName(), names[i]);
            QCOMPARE(b->text(), labels[i]);
            QCOMPARE(b->accessibleName(), labels[i]);
            QVERIFY(!b->toolTip().isEmpty());
            QVERIFY2(strip.contains(b->geometry()), qPrintable(names[i]));
            QVERIFY(b->focusPolicy() & Qt::TabFocus);
            // Asks which widget a click in this place would really reach, so a button covered by a
            // picture or a label fails here.
            QCOMPARE(widgetReachedAt(b), static_cast<QWidget *>(b));
        }
        // Comparing neighbours is enough for buttons that stand in one row from left to right.
        for (int i = 1; i < names.size(); ++i)
            QVERIFY(
                !menu->toolButtons[i - 1]->geometry().intersects(menu->toolButtons[i]->geometry()));
    };
    checkRow(names, labels);
    // The name follows the pattern of a conflict copy: the base name, the mark, a date and time, a
    // short identifier and then the extension.
    const QString copy = folder->file(
        QStringLiteral("Bollette.sync-conflict-20261219-101112-ABCDEF1.pro"));
    // The file is empty, so it is the name alone that makes the button appear, and nothing has to
    // be readable inside.
    folder->write(QFileInfo(copy).fileName(), QByteArray());
    // The row follows the folder's contents when it is refreshed; the test does not rely on any
    // watching of the folder.
    tools::refresh();
    QVERIFY(conflicts->isVisible());
    // The new button joins at the end, so the first five names keep their places.
    checkRow(names + QStringList{QStringLiteral("btnConflitti")},
             labels + QStringList{QStringLiteral("Copie in conflitto")});
    QVERIFY(QFile::remove(copy));
    tools::refresh();
    QVERIFY(!conflicts->isVisible());
}

void TestMenu::toolRowOpensTools_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("keyboard");
    // Rows with Space go through the keyboard focus instead of the mouse, for users who work
    // without one.
    QTest::newRow("attese, click") << "btnAttese" << false;
    QTest::newRow("attese, Space") << "btnAttese" << true;
    QTest::newRow("calendario, click") << "btnCalendario" << false;
    QTest::newRow("importa, click") << "btnImporta" << false;
    QTest::newRow("andamento, click") << "btnAndamento" << false;
    QTest::newRow("andamento, Space") << "btnAndamento" << true;
    QTest::newRow("copie, click") << "btnCopie" << false;
}

void TestMenu::toolRowOpensTools() {
    QFETCH(QString, button);
    QFETCH(bool, keyboard);
    auto *b = menu->findChild<QToolButton *>(button);
    QVERIFY(b);
    // One empty file name stands for a cancelled dialog. It is there for the calendar export,
    // while the other tools must not ask for a file at all.
    seamDoubles->fileDialogAnswers = {QString()}; // cancelled: nothing is written
    seamDoubles->onModal = [&](QDialog *d) {
        [&] { QCOMPARE(d->parentWidget(), static_cast<QWidget *>(menu)); }();
        return 0;
    };
    if (keyboard) {
        menu->activateWindow();
        // A widget holds the focus only while its window is active, and activation arrives later
        // through the event loop, so the test waits for it.
        QVERIFY(QTest::qWaitForWindowActive(menu));
        b->setFocus(Qt::TabFocusReason);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(b));
        // The key goes to whatever holds the focus, as on a real desktop, and not straight to the
        // button.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    } else {
        QVERIFY(clickOn(b));
    }
    // Tools that open a window of their own, with the class expected for each. The calendar button
    // is not listed, since it goes straight to a file dialog.
    const QMap<QString, QString> windows{{QStringLiteral("btnAttese"), QStringLiteral("TfrmAttese")},
                                         {QStringLiteral("btnImporta"), QStringLiteral("TfrmImporta")},
                                         {QStringLiteral("btnAndamento"),
                                          QStringLiteral("TfrmAndamento")},
                                         {QStringLiteral("btnCopie"), QStringLiteral("TfrmCopie")}};
    if (windows.contains(button)) {
        QCOMPARE(seamDoubles->modalClasses, QStringList{windows[button]});
        QVERIFY(seamDoubles->fileDialogRequests.isEmpty());
    } else if (button == QLatin1String("btnImporta")) {
        QCOMPARE(seamDoubles->modalClasses, QStringList{QStringLiteral("TfrmImporta")});
        QVERIFY(seamDoubles->fileDialogRequests.isEmpty());
    } else {
        QCOMPARE(seamDoubles->fileDialogRequests.size(), 1);
        // The name proposed in the dialog; the help pages promise the same Scadenze.ics to the
        // user.
        QCOMPARE(seamDoubles->fileDialogRequests[0].fileName, QStringLiteral("Scadenze.ics"));
        QVERIFY(seamDoubles->modalClasses.isEmpty());
        QVERIFY(!QFile::exists(folder->path() + QStringLiteral("Scadenze.ics")));
    }
    // Unlike the two large screens, a tool leaves the menu in sight behind it.
    QVERIFY(menu->isVisible());
}

QTEST_MAIN(TestMenu)
#include "tst_menu.moc"
