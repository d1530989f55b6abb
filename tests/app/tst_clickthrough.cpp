// Every window of the window set, clicked as a person clicks: each control that reacts to the
// mouse is the widget that a click at its centre reaches through Qt's own hit-testing from the
// top-level window, and the click has its effect.
#include "Click.h"
#include "TestSupport.h"
#include "Windows.h"

#include "app/TfrmAvvio.h"
#include "app/TfrmCambiaPassword.h"
#include "app/TfrmGuida.h"
#include "app/TfrmInfo.h"
#include "app/TfrmPassword.h"
#include "app/TfrmSplash.h"
#include "editor/TfrmBolletta.h"
#include "editor/TfrmCalendario.h"
#include "export/TfrmExpBollette.h"
#include "lists/TfrmScadute.h"
#include "lists/TfrmSospesi.h"
#include "lists/TfrmTrovaBollette.h"
#include "media/TfrmAllegaCartella.h"
#include "media/TfrmWebCam.h"
#include "media/TfrmZoom.h"
#include "printing/TfrmAnteprimaPrev.h"
#include "printing/TfrmStampaBol.h"
#include "summary/TfrmMenuRiepCosti.h"
#include "summary/TfrmRiepCosti.h"
#include "ui/LinkLabel.h"
#include "ui/PictureBox.h"
#include "printing/ReportOutput.h"
#include "app/WindowSet.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QTest>

#include <memory>

namespace {

// What reacts to the mouse: buttons, check boxes and options, pictures with the hand cursor,
// links, and the lines of lists (through their viewport).
bool reactsToMouse(QWidget *w) {
    // A link label is tested by its own class because it counts as reacting to the mouse without
    // being an abstract button.
    if (qobject_cast<QAbstractButton *>(w) || qobject_cast<LinkLabel *>(w))
        return true;
    // A picture counts only when the hand cursor was set on the picture itself. Without the
    // WA_SetCursor test, a plain picture inside a parent with a hand cursor would count too, since
    // cursor() falls back to the parent's cursor.
    if (qobject_cast<PictureBox *>(w))
        return w->testAttribute(Qt::WA_SetCursor) && w->cursor().shape() == Qt::PointingHandCursor;
    // In an item view the mouse events go to the viewport, a child of the view. So the viewport is
    // what counts, and the view itself returns false here.
    if (auto *view = qobject_cast<QAbstractItemView *>(w->parentWidget()))
        return view->viewport() == w;
    return false;
}

// What can be seen of the program from outside a window: the seams' records, which windows of
// the set are on screen, and the texts, checks and pictures of the clicked window.
struct Snapshot {
    // Running totals since the doubles were set up. A single value says nothing; a test compares
    // the totals before and after a click.
    int messages = 0, modals = 0, shell = 0, files = 0, reports = 0;
    QString lastModal;
    QStringList visible;
    // Labels and line edits share this map, keyed by object name. If two widgets of the window
    // have the same name, the one inserted last is kept.
    QMap<QString, QString> texts;
    QMap<QString, bool> checks;
    // Holds each image's cache key instead of its pixels, so replacing or clearing a picture shows
    // up as a different number.
    QMap<QString, qint64> pictures;
    // One entry per item view of the window, in findChildren order, with -1 for a view that has no
    // current line.
    QList<int> currentRows;
    QString editorPosition;

    // The report count is passed in because the test class counts reports through its own hook,
    // while the other totals come from the seam doubles.
    static Snapshot take(const SeamDoubles &seams, int reports, QWidget *window) {
        Snapshot s;
        s.messages = int(seams.messages.size());
        s.modals = int(seams.modalClasses.size());
        // last() must not be called on an empty list, so a run without dialogs gives an empty
        // name.
        s.lastModal = seams.modalClasses.isEmpty() ? QString() : seams.modalClasses.last();
        s.shell = int(seams.shellOpened.size());
        s.files = int(seams.fileDialogRequests.size());
        s.reports = reports;
        for (QWidget *w : allWindows())
            if (w->isVisible())
                s.visible << w->objectName();
        for (QLabel *l : window->findChildren<QLabel *>())
            s.texts.insert(l->objectName(), l->text());
        for (QLineEdit *e : window->findChildren<QLineEdit *>())
            s.texts.insert(e->objectName(), e->text());
        // Plain push buttons have no checked state worth comparing, so only checkable ones are
        // recorded.
        for (QAbstractButton *b : window->findChildren<QAbstractButton *>())
            if (b->isCheckable())
                s.checks.insert(b->objectName(), b->isChecked());
        for (PictureBox *p : window->findChildren<PictureBox *>())
            s.pictures.insert(p->objectName(), p->image().cacheKey());
        for (QAbstractItemView *v : window->findChildren<QAbstractItemView *>())
            s.currentRows << v->currentIndex().row();
        // Read from the editor whichever window is being clicked, because a double click in a list
        // of another window shows its effect in the editor.
        s.editorPosition = windowSet().frmBolletta->lblPosizione->text();
        return s;
    }
};

// Gives a failure message both the object name and the class, which helps when the widget in front
// has no name.
QString describe(QWidget *w) {
    return QStringLiteral("%1 (%2)").arg(w->objectName(),
                                         QString::fromLatin1(w->metaObject()->className()));
}

} // namespace

// Qt Test runs init() and cleanup() around each data row, so every row starts with a new folder,
// new doubles and a new window set, and no click can influence a later row.
class TestClickThrough : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TempProgramFolder> m_folder;
    std::unique_ptr<SeamDoubles> m_seams;
    int m_reports = 0;

private slots:
    // The order matters: the cards are on disk and the doubles and report hook are in place before
    // the windows exist, so whatever the windows do while being built already meets the test's
    // data and doubles.
    void init() {
        m_folder = std::make_unique<TempProgramFolder>();
        // Card 2 is stored as paid with a payment date, between two cards left as sampleCard makes
        // them.
        TScheda paid = sampleCard(2);
        paid[Field::Pagato] = kPaidYes;
        paid[Field::DataPag] = QStringLiteral("02/03/2026");
        writeCards(m_folder->path(), {sampleCard(1), paid, sampleCard(3)});
        m_seams = std::make_unique<SeamDoubles>();
        m_reports = 0;
        // The hook ignores which action was asked for and what the report holds; it only counts
        // calls. It captures this, so it must be removed before the test object goes away, which
        // cleanup() does.
        seams::setReportHook(
            [this](seams::ReportAction, const report::PreparedReport &) { ++m_reports; });
        createWindowSet();
    }
    // Undoes init() in reverse order, so the windows are destroyed while the hook, the doubles and
    // the folder they may use still exist. It also runs after a failed row, which may have left
    // its window open.
    void cleanup() {
        destroyWindowSet();
        seams::setReportHook(nullptr);
        m_seams.reset();
        m_folder.reset();
    }

    // Qt Test calls a data function before init(), so no window set exists yet. One is built just
    // to read the window names and is destroyed again, leaving init() free to create its own. The
    // rows hold names rather than pointers because these widgets are gone when the rows run.
    void everyControlIsReached_data() {
        QTest::addColumn<QString>("window");
        createWindowSet();
        for (QWidget *w : allWindows())
            QTest::newRow(qPrintable(w->objectName())) << w->objectName();
        destroyWindowSet();
    }

    // Each control that reacts to the mouse, in each window shown as the program shows it, is
    // what a click at its centre reaches: not a widget in front of it, not a parent that lets
    // the mouse through.
    void everyControlIsReached() {
        QFETCH(QString, window);
        QWidget *w = windowNamed(window);
        QVERIFY(w);
        w->show();
        // Hit-testing needs the window on screen with its final geometry, so nothing is measured
        // before it is exposed.
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QStringList hidden, found;
        for (QWidget *c : w->findChildren<QWidget *>()) {
            // Controls that are not on screen, such as those in a hidden container, cannot be
            // clicked and are left out.
            if (!c->isVisible() || !reactsToMouse(c))
                continue;
            found << c->objectName();
            QWidget *hit = widgetReachedAt(c);
            // A hit on a child of the control also counts as reaching it. When no widget is hit at
            // all, the null pointer fails both tests and is reported as "nothing".
            if (hit != c && !c->isAncestorOf(hit))
                hidden << QStringLiteral("%1 under %2")
                              .arg(describe(c), hit ? describe(hit) : QStringLiteral("nothing"));
        }
        // Logs the names of the controls that were checked, so a run shows what the row covered.
        qInfo("%s: %s", qPrintable(window), qPrintable(found.join(u' ')));
        // Checked after the loop, so one failure names every covered control of the window and not
        // just the first.
        QVERIFY2(hidden.isEmpty(), qPrintable(hidden.join(QStringLiteral("; "))));
        w->hide();
    }

    // Each row names a window, a control in it, a preparation that may be empty, and the expected
    // effect. An effect is a kind, optionally followed by a colon and the object or class name it
    // concerns, as in "modal:TfrmInfo".
    void clicksHaveTheirEffect_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("control");
        // What is done first: "card" (the editor shows card 1), "photo" (the editor's photo is
        // red), "file" (the first attached file has a name), "typed" (every box of the window
        // holds a text), "memory:TEXT" (the window's lblMemory holds TEXT).
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("effect"); // see clicksHaveTheirEffect
        struct Row {
            const char *window, *control, *setup, *effect;
        };
        // clang-format off
        const Row rows[] = {
            {"frmPassword", "btnCambiaPassword", "", "shows:frmCambiaPassword"},
            {"frmPassword", "cmdOK", "typed", "message"},
            {"frmCambiaPassword", "cmdOK", "typed", "message"},
            {"frmCambiaPassword", "cmdEsci", "", "hides"},
            {"frmAvvio", "imgInfo", "", "modal:TfrmInfo"},
            {"frmAvvio", "imgGuida", "", "modal:TfrmGuida"},
            {"frmAvvio", "imgCopyright", "", "modal:TfrmSplash"},
            {"frmAvvio", "imgSito", "", "shell"},
            {"frmAvvio", "imgBolletta", "", "shows:frmBolletta"},
            {"frmAvvio", "btnBolletta", "", "shows:frmBolletta"},
            {"frmAvvio", "imgRiepilogo", "", "shows:frmMenuRiepCosti"},
            {"frmAvvio", "btnRiepilogo", "", "shows:frmMenuRiepCosti"},
            {"frmGuida", "btnChiudi", "", "hides"},
            {"frmGuida", "lnkWeb", "", "shell"},
            {"frmGuida", "imgPDF", "", "shell"},
            {"frmInfo", "btnChiudi", "", "hides"},
            {"frmInfo", "lnkWeb", "", "shell"},
            {"frmInfo", "imgEmail", "", "shell"},
            {"frmSplash", "btnChiudi", "", "hides"},
            {"frmSplash", "lnkWeb", "", "shell"},
            {"frmSplash", "imgWeb", "", "shell"},
            {"frmBolletta", "cmdPrimo", "", "text:lblPosizione"},
            {"frmBolletta", "cmdIndietro", "", "text:lblPosizione"},
            {"frmBolletta", "cmdAvanti", "", "text:lblPosizione"},
            {"frmBolletta", "cmdUltimo", "", "text:lblPosizione"},
            {"frmBolletta", "btnNuovo", "card", "text:lblPosizione"},
            {"frmBolletta", "btnDuplica", "card", "text:lblPosizione"},
            {"frmBolletta", "btnSalva", "", "message"},
            {"frmBolletta", "btnTrova", "", "modal:TfrmTrovaBollette"},
            {"frmBolletta", "btnAllegati", "", "modal:TfrmAllegaCartella"},
            {"frmBolletta", "btnAnteprima", "", "modal:TfrmAnteprimaPrev"},
            {"frmBolletta", "btnStampa", "", "modal:TfrmStampaBol"},
            {"frmBolletta", "btnScadenze", "", "modal:TfrmSospesi"},
            {"frmBolletta", "btnScadute", "", "modal:TfrmScadute"},
            {"frmBolletta", "btnEsporta", "", "modal:TfrmExpBollette"},
            {"frmBolletta", "btnGuida", "", "modal:TfrmGuida"},
            {"frmBolletta", "btnEsci", "", "hides"},
            {"frmBolletta", "btnCaricaFoto", "", "file"},
            {"frmBolletta", "btnSalvaFoto", "", "file"},
            {"frmBolletta", "btnAcquisisciFoto", "", "modal:TfrmWebCam"},
            {"frmBolletta", "btnZoomFoto", "", "modal:TfrmZoom"},
            {"frmBolletta", "btnCancFoto", "photo", "picture:imgFoto"},
            {"frmBolletta", "delDataSca", "card", "text:txtDataSca"},
            {"frmBolletta", "delDataPag", "card", "text:txtDataPag"},
            {"frmBolletta", "chkPagato", "", "check:chkPagato"},
            {"frmZoom", "imgFoto", "", "hides"},
            {"frmWebCam", "btnClose", "", "hides"},
            {"frmWebCam", "btnImportaFoto", "", "hides"},
            {"frmCalendario", "btnAnnulla", "", "hides"},
            {"frmCalendario", "btnImportaData", "memory:datasca", "hides"},
            {"frmAllegaCartella", "btnSfoglia01", "", "file"},
            {"frmAllegaCartella", "btnSfoglia02", "", "file"},
            {"frmAllegaCartella", "btnSfoglia03", "", "file"},
            {"frmAllegaCartella", "imgCancella01", "file", "text:txtFile01"},
            {"frmAllegaCartella", "btnApplica", "memory:bolletta", "hides"},
            {"frmAllegaCartella", "btnAnnulla", "", "hides"},
            {"frmScadute", "btnTrova", "typed", "selection"},
            {"frmScadute", "btnStampa", "", "report"},
            {"frmScadute", "btnChiudi", "", "hides"},
            {"frmScadute", "lstRecords", "", "double:editor"},
            {"frmSospesi", "btnChiudi", "", "hides"},
            {"frmExpBollette", "cmdEsporta", "", "message"},
            {"frmExpBollette", "cmdGuida", "", "modal:TfrmGuida"},
            {"frmExpBollette", "cmdEsci", "", "hides"},
            {"frmTrovaBollette", "btnCerca", "", "text:lblTrovate"},
            {"frmTrovaBollette", "btnAnnulla", "", "hides"},
            {"frmAnteprimaPrev", "optDue", "", "text:lblMemory"},
            {"frmAnteprimaPrev", "btnStampa", "", "report"},
            {"frmAnteprimaPrev", "btnAnnulla", "", "hides"},
            {"frmStampaBol", "optDue", "", "text:lblMemory"},
            {"frmStampaBol", "btnStampa", "", "report"},
            {"frmStampaBol", "btnAnnulla", "", "hides"},
            {"frmMenuRiepCosti", "btnVisualizza", "", "message"},
            {"frmMenuRiepCosti", "btnEsci", "", "hides"},
            {"frmRiepCosti", "imgGuida", "", "modal:TfrmGuida"},
            {"frmRiepCosti", "btnTrova", "", "message"},
            {"frmRiepCosti", "btnStampa", "", "message"},
            {"frmRiepCosti", "btnEsci", "", "hides"},
        };
        // clang-format on
        for (const Row &r : rows)
            QTest::addRow("%s %s", r.window, r.control)
                << QString::fromLatin1(r.window) << QString::fromLatin1(r.control)
                << QString::fromLatin1(r.setup) << QString::fromLatin1(r.effect);
    }

    // A click sent to the window at the control's centre does what the control is for: a
    // message, a dialog, a file dialog, a report, the desktop's open action, a window shown or
    // closed, or a change in the window's texts, checks or pictures.
    void clicksHaveTheirEffect() {
        QFETCH(QString, window);
        QFETCH(QString, control);
        QFETCH(QString, setup);
        QFETCH(QString, effect);
        QWidget *w = windowNamed(window);
        QVERIFY(w);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        // The "card" and "photo" setups act on the editor itself and not on w, so they only make
        // sense in rows whose window is the editor.
        TfrmBolletta *ed = windowSet().frmBolletta;
        if (setup == QStringLiteral("card")) {
            // The payment date is filled in so that the button that empties it has a text to
            // change; an empty box would stay the same and fail the "text" check.
            TScheda c = sampleCard(1);
            c[Field::DataPag] = QStringLiteral("01/03/2026");
            ed->showCard(c, 1);
        } else if (setup == QStringLiteral("photo")) {
            QImage red(40, 30, QImage::Format_RGB32);
            red.fill(Qt::red);
            ed->imgFoto->setImage(red);
        } else if (setup == QStringLiteral("file")) {
            w->findChild<QLineEdit *>(QStringLiteral("txtFile01"))
                ->setText(QStringLiteral("a.pdf"));
        } else if (setup == QStringLiteral("typed")) {
            // Hidden and read-only boxes keep their content, as a person could not type in them.
            for (QLineEdit *e : w->findChildren<QLineEdit *>())
                if (e->isVisible() && !e->isReadOnly())
                    e->setText(QStringLiteral("Bolletta"));
        } else if (setup.startsWith(QStringLiteral("memory:"))) {
            // mid(7) drops the seven characters of "memory:", so "memory:datasca" puts "datasca"
            // in the label.
            w->findChild<QLabel *>(QStringLiteral("lblMemory"))->setText(setup.mid(7));
        }
        // Dialogs opened by a click are closed at once; file dialogs are cancelled.
        QWidget *target = nullptr;
        // Several children may have the same name. Hidden ones are passed over, and the last
        // visible one is taken.
        for (QWidget *c : w->findChildren<QWidget *>(control))
            if (c->isVisible())
                target = c;
        QVERIFY2(target, qPrintable(control + QStringLiteral(" is not on screen")));
        const bool twice = effect.startsWith(QStringLiteral("double:"));
        if (twice) {
            // Strips the seven characters of "double:", so "double:editor" is clicked twice and
            // then checked as the plain effect "editor".
            effect.remove(0, 7);
            auto *view = qobject_cast<QAbstractItemView *>(target);
            // The first line is what gets clicked, so the list must hold at least one.
            QVERIFY(view && view->model()->rowCount() > 0);
            target = view->viewport();
        }
        // Taken after the setup and right before the click, so changes made by the setup are not
        // mistaken for the effect of the click.
        const Snapshot before = Snapshot::take(*m_seams, m_reports, w);
        if (twice) {
            auto *view = qobject_cast<QAbstractItemView *>(target->parentWidget());
            // The click aims at the first line and not at the middle of the viewport, which may be
            // empty below a short list. visualRect is in viewport coordinates: a line at left 0
            // and top 0, 20 pixels high, gives the point (20, 9).
            const QRect line = view->visualRect(view->model()->index(0, 0));
            QVERIFY(doubleClickOn(target, QPoint(line.left() + 20, line.center().y())));
        } else {
            QVERIFY(clickOn(target));
        }
        // Nothing is waited for here, so the effect must be complete when the click helper
        // returns.
        const Snapshot after = Snapshot::take(*m_seams, m_reports, w);
        // Splits at the first colon: "text:lblPosizione" gives kind "text" and what
        // "lblPosizione", while "hides" leaves what empty.
        const QString kind = effect.section(u':', 0, 0);
        const QString what = effect.section(u':', 1);
        if (kind == QStringLiteral("modal")) {
            // Exactly one dialog must have opened, and it must be of the expected class.
            QCOMPARE(after.modals, before.modals + 1);
            QCOMPARE(after.lastModal, what);
        } else if (kind == QStringLiteral("message")) {
            // A click may give more than one message, so any increase is accepted here, unlike the
            // exact counts for dialogs, files and reports.
            QVERIFY(after.messages > before.messages);
        } else if (kind == QStringLiteral("shell")) {
            QCOMPARE(after.shell, before.shell + 1);
        } else if (kind == QStringLiteral("file")) {
            QCOMPARE(after.files, before.files + 1);
        } else if (kind == QStringLiteral("report")) {
            QCOMPARE(after.reports, before.reports + 1);
        } else if (kind == QStringLiteral("hides")) {
            QVERIFY(!w->isVisible());
        } else if (kind == QStringLiteral("shows")) {
            // A window that was already on screen would prove nothing, so it must be absent before
            // the click and present after it.
            QVERIFY(!before.visible.contains(what));
            QVERIFY(after.visible.contains(what));
        } else if (kind == QStringLiteral("text")) {
            // A name missing from the map reads as an empty text both times, so a mistyped label
            // name in a row fails instead of passing.
            QVERIFY2(after.texts.value(what) != before.texts.value(what),
                     qPrintable(what + QStringLiteral(" stays ") + after.texts.value(what)));
        } else if (kind == QStringLiteral("check")) {
            // The state must flip: an unchecked box, false before, must be true after. A name that
            // is not found reads as false both times and fails.
            QCOMPARE(after.checks.value(what), !before.checks.value(what));
        } else if (kind == QStringLiteral("editor")) {
            // The position text must be filled as well as different, so an editor that merely lost
            // its position does not pass.
            QVERIFY(!after.editorPosition.isEmpty());
            QVERIFY(after.editorPosition != before.editorPosition);
        } else if (kind == QStringLiteral("selection")) {
            // Compares the whole list, so a changed current line in one of the window's views is
            // enough, for example from -1 to 1.
            QVERIFY(after.currentRows != before.currentRows);
        } else if (kind == QStringLiteral("picture")) {
            QVERIFY(after.pictures.value(what) != before.pictures.value(what));
        } else {
            // Catches a misspelt kind in the table, which would otherwise pass without checking
            // anything.
            QFAIL(qPrintable(QStringLiteral("unknown effect ") + effect));
        }
    }
};

// Supplies main() with a QApplication, which widgets need. The moc file is included below because
// the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestClickThrough)
#include "tst_clickthrough.moc"
