// Help pages, the help / information / about windows and the texts they hand to the shell.
#include "Click.h"
#include "TestSupport.h"

#include "BuildConfig.h"
#include "app/HelpPages.h"
#include "app/TfrmGuida.h"
#include "app/TfrmInfo.h"
#include "app/TfrmSplash.h"
#include "archive/ProgramFolder.h"
#include "ui/LinkLabel.h"
#include "ui/PictureBox.h"
#include "ui/TMisc.h"

#include <QAccessible>
#include <QDir>
#include <QTest>
#include <QTextBlock>
#include <memory>

// Drives the help, information and about windows without a user and checks the page texts they
// show. The macro lets a HelpPage travel as a column of a data table. Each test gets fresh doubles
// that stand in for modal dialogs, message boxes and the shell: a window's run is handed to the
// onModal hook, and whatever would be opened outside the program lands in shellOpened. The tests
// then compare those records with the expected texts, and the windows themselves are clicked
// through real mouse events.
Q_DECLARE_METATYPE(HelpPage)

namespace {
// The pages part their paragraphs with one empty line in CR LF form; splitting, joining and the
// composed main page all rest on this one separator.
const QString kBreak = QStringLiteral("\r\n\r\n");

// The split keeps empty parts, so a doubled break or one at either end of a page shows up as an
// empty paragraph and fails the count and length checks in pages().
QStringList paragraphs(const HelpPage &p) {
    return p.body.split(kBreak);
}

} // namespace

class TestHelp : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void pages_data();
    void pages();
    void mainPageIsComposedOfTheOthers();
    void toolsAreDescribed();
    void mainPageNamesTheInitialPassword();

    void helpWindowShowsThePage();
    void helpWindowsAreFresh();
    void guideLinkOpensGuideBesideProgram_data();
    void guideLinkOpensGuideBesideProgram();
    void linkColours();
    void infoMailLink_data();
    void infoMailLink();
    void aboutWebLink_data();
    void aboutWebLink();
    void windowLooks_data();
    void windowLooks();
    void tmiscHandsTextUnchanged();

private:
    // Installed before any window exists and removed after the last one is gone, so that no dialog
    // or shell call of a test can reach the real desktop.
    std::unique_ptr<SeamDoubles> seamDoubles;
    std::unique_ptr<TempProgramFolder> folder;
    QWidget *owner = nullptr;
};

void TestHelp::init() {
    seamDoubles = std::make_unique<SeamDoubles>();
    folder = std::make_unique<TempProgramFolder>();
    owner = new QWidget;
    owner->show();
}

void TestHelp::cleanup() {
    // The owner goes first because it takes its child windows with it while the folder and the
    // doubles are still in place.
    delete owner;
    folder.reset();
    seamDoubles.reset();
}

void TestHelp::pages_data() {
    QTest::addColumn<HelpPage>("page");
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("count");
    // 19 paragraphs: 2 of introduction, 9 from the editor page, 4 from the summary page and 4
    // closing ones. Adding a paragraph to either shared page changes two counts here, as well as
    // the positions used in the tests below.
    QTest::newRow("main") << helpMainPage() << "Uno sguardo ad Cartuvia." << 19;
    QTest::newRow("editor") << helpEditorPage() << "Applicazione Registrazione Ricevute Bollette."
                            << 9;
    QTest::newRow("summary") << helpSummaryPage() << "Applicazione Riepilogo versamenti." << 4;
    QTest::newRow("export") << helpExportPage()
                            << "Esportazione archivio bollette in Microsoft Excel." << 3;
}

void TestHelp::pages() {
    QFETCH(HelpPage, page);
    QFETCH(QString, title);
    QFETCH(int, count);
    QCOMPARE(page.title, title);
    const QStringList ps = paragraphs(page);
    QCOMPARE(ps.size(), count);
    for (const QString &p : ps) {
        // Each paragraph is one line of real text, with no stray line ends or blanks.
        QVERIFY2(p.size() > 40, qPrintable(p));
        QVERIFY2(!p.contains(u'\r') && !p.contains(u'\n'), qPrintable(p));
        QCOMPARE(p.trimmed(), p);
        QVERIFY2(p.endsWith(u'.'), qPrintable(p));
    }
    QCOMPARE(ps.join(kBreak), page.body); // CR LF CR LF between, nothing before or after
}

void TestHelp::mainPageIsComposedOfTheOthers() {
    const QStringList main = paragraphs(helpMainPage());
    // The editor page fills places 2 to 10 and the summary page 11 to 14, counted from 0.
    QCOMPARE(main.mid(2, 9), paragraphs(helpEditorPage()));
    QCOMPARE(main.mid(11, 4), paragraphs(helpSummaryPage()));
    // The paragraph lists would match even if something were wrong with the breaks around them, so
    // the joined text is looked for as one piece too.
    QVERIFY(helpMainPage().body.contains(helpEditorPage().body + kBreak + helpSummaryPage().body));
}

// The tools beyond the lists are told where the user reads about the lists: the calendar
// export and the expected bills (their menu entries as the lists name them) and the reminder.
void TestHelp::toolsAreDescribed() {
    for (const HelpPage &page : {helpEditorPage(), helpMainPage()})
        for (const char *named :
             {"\"Esporta nel calendario...\"", "\"Bollette attese...\"", "Scadenze.ics",
              "\"cartuvia-cli remind\""})
            QVERIFY2(page.body.contains(QString::fromUtf8(named)), named);
}

void TestHelp::mainPageNamesTheInitialPassword() {
    const QStringList main = paragraphs(helpMainPage());
    // Place 17 is the last but one of the 19 paragraphs. The password comes from the build
    // settings and must stand in quotation marks, so a build with another password still has a
    // correct page.
    QVERIFY(main.at(17).contains(u'"' + QStringLiteral(CARTUVIA_INITIAL_PASSWORD) + u'"'));
    QVERIFY(main.at(16).contains(QStringLiteral("USB")));
}

void TestHelp::helpWindowShowsThePage() {
    // If the hook never ran, none of the checks inside it would have failed; this flag proves that
    // they took place.
    bool checked = false;
    // The hook stands in for the modal loop: it receives the dialog, acts as the user and returns
    // the dialog's result.
    seamDoubles->onModal = [&](QDialog *d) {
        auto *g = qobject_cast<TfrmGuida *>(d);
        if (!g)
            return 0;
        checked = true;
        // On failure the QtTest macros leave the function with a plain return, which a lambda that
        // returns an int cannot do. The inner lambda returns nothing, so a failed check ends only
        // the inner part and the window is still closed below.
        [&] {
            QCOMPARE(g->parentWidget(), owner);
            QCOMPARE(g->lblTitolo->text(), helpEditorPage().title);
            // The text control hands back a single LF for each line end, so these are widened to
            // CR LF before the comparison with the page.
            QCOMPARE(g->txtGuida->toPlainText().replace(u'\n', QStringLiteral("\r\n")),
                     helpEditorPage().body);
            // One empty line between paragraphs: 9 paragraphs, 8 blank lines.
            QCOMPARE(g->txtGuida->document()->blockCount(), 17);
            QVERIFY(g->txtGuida->isReadOnly());
            // A screen reader names the body by the page's title.
            QAccessibleInterface *body = QAccessible::queryAccessibleInterface(g->txtGuida);
            QVERIFY(body);
            QCOMPARE(body->text(QAccessible::Name), helpEditorPage().title);
            QCOMPARE(g->size(), QSize(670, 572));
            QCOMPARE(g->windowTitle(), QStringLiteral(" Guida all'utilizzo del software"));
            QCOMPARE(g->btnChiudi->text(), QStringLiteral("Chiudi"));
            QCOMPARE(g->lnkWeb->text(), QStringLiteral("Visualizza guida in formato PDF"));
        }();
        // The hook replaces the loop that would have shown the window, so it is shown here to give
        // the click a visible button.
        g->show();
        clickOn(g->btnChiudi);
        [&] { QVERIFY(!g->isVisible()); }();
        return g->result();
    };
    TfrmGuida::openPage(owner, helpEditorPage());
    QVERIFY(checked);
    QCOMPARE(seamDoubles->modalClasses, QStringList{"TfrmGuida"});
    // Destroyed once closed.
    QCOMPARE(owner->findChild<TfrmGuida *>(), nullptr);
}

void TestHelp::helpWindowsAreFresh() {
    QStringList titles;
    QList<QObject *> windows;
    // Nothing is shown here: the texts are read as soon as each window is handed over, since the
    // window no longer exists once openPage returns.
    seamDoubles->onModal = [&](QDialog *d) {
        auto *g = qobject_cast<TfrmGuida *>(d);
        titles << g->lblTitolo->text() << g->txtGuida->toPlainText().left(20);
        windows << g;
        return 0;
    };
    TfrmGuida::openPage(owner, helpMainPage());
    TfrmGuida::openPage(owner, helpExportPage());
    QCOMPARE(titles, (QStringList{helpMainPage().title, helpMainPage().body.left(20),
                                  helpExportPage().title, helpExportPage().body.left(20)}));
    QCOMPARE(owner->findChildren<TfrmGuida *>().size(), 0);
}

void TestHelp::guideLinkOpensGuideBesideProgram_data() {
    QTest::addColumn<QString>("subfolder");
    QTest::addColumn<QString>("control");
    QTest::newRow("link") << "Cartuvia"
                          << "lnkWeb";
    QTest::newRow("picture") << "Cartuvia"
                             << "imgPDF";
    QTest::newRow("folder with spaces") << "Le mie bollette/Cartuvia 2"
                                        << "lnkWeb";
}

void TestHelp::guideLinkOpensGuideBesideProgram() {
    QFETCH(QString, subfolder);
    QFETCH(QString, control);
    // The program folder is set below to this path, not to the temporary folder itself, so the
    // expected path can hold blanks and a subfolder.
    const QString programFolder = folder->path() + subfolder;
    QVERIFY(QDir().mkpath(programFolder));
    programfolder::setPath(programFolder);
    QDir::setCurrent(QDir::tempPath()); // never the current directory
    TfrmGuida g(owner);
    clickOn(g.findChild<QWidget *>(control));
    // The path goes out in quotation marks, which keeps "Le mie bollette/Cartuvia 2" in one piece.
    // No Guida.pdf is laid there, so the link hands over the path without a message when the guide
    // is absent.
    QCOMPARE(seamDoubles->shellOpened,
             QStringList{u'"' + programFolder + QStringLiteral("/Guida.pdf\"")});
    QVERIFY(seamDoubles->messages.isEmpty());
}

void TestHelp::linkColours() {
    TfrmGuida g(owner);
    // The number is read as alpha, red, green, blue: opaque dark blue at rest, and opaque orange
    // while the button is held down.
    QCOMPARE(g.lnkWeb->colour(), QColor::fromRgba(0xFF00008B));
    QVERIFY(pressOn(g.lnkWeb, QPoint(5, 5)));
    QCOMPARE(g.lnkWeb->colour(), QColor::fromRgba(0xFFFFA500));
    releaseAt(g.lnkWeb, QPoint(5, 5));
    QCOMPARE(g.lnkWeb->colour(), QColor::fromRgba(0xFF00008B));
    QCOMPARE(seamDoubles->shellOpened.size(), 1);
    // The picture colours the link too, and a release outside it opens nothing.
    QVERIFY(pressOn(g.imgPDF, QPoint(5, 5)));
    QCOMPARE(g.lnkWeb->colour(), QColor::fromRgba(0xFFFFA500));
    // The point lies outside the picture, so this is a press that the user took back: the colour
    // returns but the count of opened texts stays at 1.
    releaseAt(g.imgPDF, QPoint(500, 500));
    QCOMPARE(g.lnkWeb->colour(), QColor::fromRgba(0xFF00008B));
    QCOMPARE(seamDoubles->shellOpened.size(), 1);
    QCOMPARE(g.lnkWeb->font().pointSize(), 14);
    QVERIFY(g.lnkWeb->font().underline());
    QCOMPARE(g.lnkWeb->cursor().shape(), Qt::PointingHandCursor);
    QCOMPARE(g.imgPDF->cursor().shape(), Qt::PointingHandCursor);
}

void TestHelp::infoMailLink_data() {
    QTest::addColumn<QString>("control");
    QTest::newRow("link") << "lnkWeb";
    QTest::newRow("envelope") << "imgEmail";
}

void TestHelp::infoMailLink() {
    QFETCH(QString, control);
    TfrmInfo w(owner);
    QCOMPARE(w.lnkWeb->text(), QStringLiteral(CARTUVIA_INFO_MAIL));
    clickOn(w.findChild<QWidget *>(control));
    // The whole command stands in one pair of quotation marks, because the subject and the body
    // carry plain blanks. The text is compared letter for letter, so a change of wording in the
    // window has to be made here too.
    const QString expected = QStringLiteral("\"mailto:") + QStringLiteral(CARTUVIA_INFO_MAIL) +
                             QStringLiteral("?subject=Software Cartuvia&body=Salve, desidererei "
                                            "avere le seguenti informazioni sul software in "
                                            "oggetto:\"");
    QCOMPARE(seamDoubles->shellOpened, QStringList{expected});
    QCOMPARE(w.lnkWeb->colour(), QColor::fromRgba(0xFF00008B));
}

void TestHelp::aboutWebLink_data() {
    QTest::addColumn<QString>("control");
    QTest::newRow("link") << "lnkWeb";
    QTest::newRow("globe") << "imgWeb";
}

void TestHelp::aboutWebLink() {
    QFETCH(QString, control);
    TfrmSplash w(owner);
    QCOMPARE(w.lnkWeb->text(), QStringLiteral(CARTUVIA_WEB_ADDRESS));
    clickOn(w.findChild<QWidget *>(control));
    // The web address goes out bare, without the quotation marks that the mail and guide texts
    // have.
    QCOMPARE(seamDoubles->shellOpened, QStringList{QStringLiteral(CARTUVIA_WEB_ADDRESS)});
}

void TestHelp::windowLooks_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QSize>("client");
    QTest::addColumn<QString>("caption");
    QTest::newRow("help") << "guida" << QSize(670, 572) << " Guida all'utilizzo del software";
    QTest::newRow("info") << "info" << QSize(473, 579) << " Informazioni su Cartuvia";
    QTest::newRow("about") << "splash" << QSize(661, 467) << " Cartuvia";
}

void TestHelp::windowLooks() {
    QFETCH(QString, kind);
    QFETCH(QSize, client);
    QFETCH(QString, caption);
    std::unique_ptr<QDialog> w;
    // The kind names come from the rows above; any other text falls through to the about window,
    // so a new row needs its own branch here.
    if (kind == QLatin1String("guida"))
        w = std::make_unique<TfrmGuida>(owner);
    else if (kind == QLatin1String("info"))
        w = std::make_unique<TfrmInfo>(owner);
    else
        w = std::make_unique<TfrmSplash>(owner);
    QCOMPARE(w->size(), client);
    // Minimum, maximum and actual size are equal, which is what keeps the user from resizing the
    // window.
    QCOMPARE(w->minimumSize(), client);
    QCOMPARE(w->maximumSize(), client);
    // Just the start of the title is compared, so more text may follow the given caption.
    QVERIFY(w->windowTitle().startsWith(caption));
    // With no close box in the title bar, the button tried at the end is the way out that the
    // window itself offers.
    QVERIFY(!(w->windowFlags() & Qt::WindowCloseButtonHint));
    QVERIFY(!(w->windowFlags() & Qt::WindowMinMaxButtonsHint));
    auto *logo = w->findChild<PictureBox *>(QStringLiteral("imgLogo"));
    QVERIFY(logo && logo->hasImage());
    // Chiudi closes the window.
    w->show();
    clickOn(w->findChild<QWidget *>(QStringLiteral("btnChiudi")));
    QVERIFY(!w->isVisible());
}

void TestHelp::tmiscHandsTextUnchanged() {
    // The first text has its own quotation marks, a blank and an accent, the second has characters
    // with a meaning to a command line; neither may be quoted again or escaped, and the order of
    // the calls is kept.
    const QStringList texts{QStringLiteral("\"/a b/Documenti_Allegati/fattura è.pdf\""),
                            QStringLiteral("https://example.org/x?y=1&z=2")};
    for (const QString &t : texts)
        TMisc::Open(t);
    QCOMPARE(seamDoubles->shellOpened, texts);
}

// These tests create widgets, so they need the main that sets up a QApplication, unlike the cipher
// tests.
QTEST_MAIN(TestHelp)
#include "tst_help.moc"
