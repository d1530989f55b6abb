// Every window used without a mouse and by a screen reader: each control a person can act on
// is exposed with a role, an Italian name and its action (Qt's accessibility interfaces, what
// the desktop's accessibility bus hands to Orca), and is reached from the window's first
// control by Tab; and the way from the login to a stored card and back, by the keyboard alone.
// Keys go to the window as a keyboard gives them (through the window, its shortcuts and its
// focus), never to a control by hand.
#include "Click.h"
#include "TestSupport.h"
#include "Windows.h"

#include "app/Crypt.h"
#include "app/PasswordStore.h"
#include "app/TfrmAvvio.h"
#include "app/TfrmPassword.h"
#include "app/WindowSet.h"
#include "archive/Archive.h"
#include "archive/ProgramFolder.h"
#include "editor/TfrmBolletta.h"
#include "ui/LinkLabel.h"
#include "ui/PictureBox.h"
#include "ui/Tools.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>

#include <memory>

namespace {

// A part of a composite control (a calendar's buttons, a spin box's line, a list's viewport)
// is reached and named through that control.
bool insideComposite(QWidget *w) {
    for (QWidget *p = w->parentWidget(); p && !p->isWindow(); p = p->parentWidget())
        if (qobject_cast<QCalendarWidget *>(p) || qobject_cast<QAbstractSpinBox *>(p) ||
            qobject_cast<QComboBox *>(p) || qobject_cast<QAbstractScrollArea *>(p))
            return true;
    return false;
}

// What a person can act on: buttons, boxes, lists, links, calendars and picture buttons, shown
// on the window's page; a disabled one too, which a screen reader still reads.
bool actsOn(QWidget *w) {
    if (!w->isVisible() || insideComposite(w))
        return false;
    if (auto *p = qobject_cast<PictureBox *>(w))
        return p->isClickable();
    return qobject_cast<QAbstractButton *>(w) || qobject_cast<QLineEdit *>(w) ||
           qobject_cast<QAbstractSpinBox *>(w) || qobject_cast<QComboBox *>(w) ||
           qobject_cast<QAbstractItemView *>(w) || qobject_cast<LinkLabel *>(w) ||
           qobject_cast<QCalendarWidget *>(w) || qobject_cast<QTextEdit *>(w) ||
           qobject_cast<QPlainTextEdit *>(w);
}

QString describe(QWidget *w) {
    return QStringLiteral("%1 (%2)").arg(w->objectName(),
                                         QString::fromLatin1(w->metaObject()->className()));
}

void press(QWidget *window, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::keyClick(window->windowHandle(), key, mods);
}

void type(QWidget *window, const QString &text) {
    for (QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, window->windowHandle(), Qt::Key_unknown, QString(ch),
                            Qt::NoModifier);
}

QWidget *focused() {
    return QApplication::focusWidget();
}

// Moves the focus on by Tab. Where a box keeps Tab for itself (boxes that take only some
// keys), Enter, the window's own key, moves on.
void moveOn(QWidget *window) {
    QWidget *f = focused();
    press(window, Qt::Key_Tab);
    if (focused() == f && (qobject_cast<QLineEdit *>(f) || qobject_cast<QComboBox *>(f)))
        press(window, Qt::Key_Return);
}

// The focus walked from where it is, until it comes back round.
QList<QWidget *> walkByTab(QWidget *window) {
    QList<QWidget *> seen;
    for (int i = 0; i < 300; ++i) {
        QWidget *f = focused();
        if (!f || f->window() != window || seen.contains(f))
            break;
        seen << f;
        moveOn(window);
        if (focused() == f)
            break;
    }
    return seen;
}

// Moves on until the control has the focus; false when the ring comes round without it.
bool tabTo(QWidget *window, QWidget *control) {
    QList<QWidget *> seen;
    while (focused() != control) {
        QWidget *f = focused();
        if (!f || seen.contains(f))
            return false;
        seen << f;
        moveOn(window);
    }
    return true;
}

bool showAndActivate(QWidget *w) {
    w->show();
    w->activateWindow();
    return QTest::qWaitForWindowActive(w);
}

// What keeps the window's shown page from being used without a mouse or by a screen reader:
// each control a person can act on needs a role, a name and its action as a screen reader gets
// them, and an enabled one must be reached from the window's first control.
QStringList pageFaults(QWidget *w) {
    if (!focused() || focused()->window() != w)
        press(w, Qt::Key_Tab);
    if (!focused() || focused()->window() != w)
        return {QStringLiteral("no control takes the keyboard")};
    const QList<QWidget *> reached = walkByTab(w);

    QStringList faults;
    const QList<QAccessible::Role> vague = {QAccessible::NoRole, QAccessible::Client,
                                            QAccessible::Pane, QAccessible::Grouping};
    for (QWidget *c : w->findChildren<QWidget *>()) {
        if (!actsOn(c))
            continue;
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(c);
        if (!a) {
            faults << describe(c) + QStringLiteral(": not exposed");
            continue;
        }
        if (vague.contains(a->role()))
            faults << describe(c) + QStringLiteral(": no role");
        if (a->text(QAccessible::Name).trimmed().isEmpty())
            faults << describe(c) + QStringLiteral(": no name");
        if (!c->isEnabled())
            continue;
        // A list is acted on through its lines, which it offers as a table of named cells.
        if (qobject_cast<QAbstractItemView *>(c)) {
            if (!a->tableInterface())
                faults << describe(c) + QStringLiteral(": lines not offered");
            else if (QAccessibleTableInterface *t = a->tableInterface();
                     t->rowCount() > 0 && t->columnCount() > 0 &&
                     (!t->cellAt(0, 0) || t->cellAt(0, 0)->text(QAccessible::Name).isEmpty()))
                faults << describe(c) + QStringLiteral(": line without text");
        } else {
            const QStringList actions =
                a->actionInterface() ? a->actionInterface()->actionNames() : QStringList();
            const bool button = qobject_cast<QAbstractButton *>(c) ||
                                qobject_cast<PictureBox *>(c) || qobject_cast<LinkLabel *>(c);
            if (button ? !(actions.contains(QAccessibleActionInterface::pressAction()) ||
                           actions.contains(QAccessibleActionInterface::toggleAction()))
                       : actions.isEmpty())
                faults << describe(c) + QStringLiteral(": no action (%1)").arg(actions.join(u','));
        }
        // Of a group of options Tab reaches the chosen one, and the arrows the others.
        auto *option = qobject_cast<QRadioButton *>(c);
        const bool byTab = std::any_of(reached.begin(), reached.end(), [c, option](QWidget *r) {
            auto *other = qobject_cast<QRadioButton *>(r);
            return r == c || c->isAncestorOf(r) ||
                   (option && other && option->autoExclusive() &&
                    other->parentWidget() == option->parentWidget());
        });
        if (!byTab)
            faults << describe(c) + QStringLiteral(": not reached by Tab");
    }
    return faults;
}

// The same for every page of the window: a control on a tab not shown is checked with that
// tab shown, and the window is left on the pages it showed.
QStringList accessFaults(QWidget *w) {
    if (!showAndActivate(w))
        return {QStringLiteral("not shown")};
    QStringList faults = pageFaults(w);
    for (QTabWidget *tabs : w->findChildren<QTabWidget *>()) {
        if (!tabs->isVisible())
            continue;
        const int shown = tabs->currentIndex();
        for (int i = 0; i < tabs->count(); ++i) {
            if (i == shown || !tabs->isTabEnabled(i))
                continue;
            tabs->setCurrentIndex(i);
            for (const QString &f : pageFaults(w))
                if (!faults.contains(f))
                    faults << f + QStringLiteral(" [page \"%1\"]").arg(tabs->tabText(i));
        }
        tabs->setCurrentIndex(shown);
    }
    return faults;
}

} // namespace

class TestAccess : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<RunningWindowSet> m_set;

private slots:
    void init() { m_set = std::make_unique<RunningWindowSet>(QList<TScheda>{sampleCard(1), sampleCard(2)}); }
    void cleanup() { m_set.reset(); }

    void everyControlIsNamedAndReached_data() {
        QTest::addColumn<QString>("window");
        createWindowSet();
        for (QWidget *w : allWindows())
            QTest::newRow(qPrintable(w->objectName())) << w->objectName();
        destroyWindowSet();
    }

    // Each control a person can act on has a role, a name and its action as a screen reader
    // gets them, and Tab from the window's first control reaches it.
    void everyControlIsNamedAndReached() {
        QFETCH(QString, window);
        QWidget *w = windowNamed(window);
        QVERIFY(w);
        const QStringList faults = accessFaults(w);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
        w->hide();
    }

    // The same for the tools of the main menu's row, in the window each opens (a tool that
    // asks only for a file uses the desktop's own file dialog).
    void everyToolIsNamedAndReached() {
        QVERIFY(!tools::all().empty());
        for (const tools::Tool &tool : tools::all()) {
            QStringList faults = {QStringLiteral("no window opened")};
            m_set->seams.onModal = [&faults](QDialog *d) {
                faults = accessFaults(d);
                d->hide();
                return int(QDialog::Rejected);
            };
            const qsizetype files = m_set->seams.fileDialogRequests.size();
            tools::open(tool.name, windowSet().frmAvvio);
            if (m_set->seams.modalClasses.isEmpty() && m_set->seams.fileDialogRequests.size() > files)
                faults.clear();
            m_set->seams.modalClasses.clear();
            QVERIFY2(faults.isEmpty(), qPrintable(tool.name + QStringLiteral(": ") +
                                                  faults.join(QStringLiteral("; "))));
        }
    }

    // Escape leaves every dialog of the set, as its cancel or close button does.
    void escapeLeavesDialogs() {
        int dialogs = 0;
        for (QWidget *w : allWindows()) {
            if (!qobject_cast<QDialog *>(w))
                continue;
            ++dialogs;
            QVERIFY2(showAndActivate(w), qPrintable(w->objectName()));
            press(w, Qt::Key_Escape);
            QVERIFY2(!w->isVisible(), qPrintable(w->objectName()));
        }
        QVERIFY(dialogs >= 12);
        // The change of password is a screen of its own: Escape closes it like Chiudi and
        // brings the login back.
        QWidget *change = windowNamed(QStringLiteral("frmCambiaPassword"));
        QVERIFY(showAndActivate(change));
        press(change, Qt::Key_Escape);
        QVERIFY(!change->isVisible());
        QVERIFY(windowSet().frmPassword->isVisible());
    }

    // Pictures that only show something are no stops for Tab and are read as graphics; the
    // ones that carry words are named by them.
    void picturesThatShowOnly() {
        TfrmAvvio *menu = windowSet().frmAvvio;
        for (PictureBox *p : {menu->imgTitolo, menu->imgLogo, menu->imgSottotitolo}) {
            QCOMPARE(p->focusPolicy(), Qt::NoFocus);
            QAccessibleInterface *a = QAccessible::queryAccessibleInterface(p);
            QVERIFY(a);
            QCOMPARE(a->role(), QAccessible::Graphic);
            QVERIFY(!a->text(QAccessible::Name).isEmpty());
        }
        QCOMPARE(
            QAccessible::queryAccessibleInterface(menu->imgSottotitolo)->text(QAccessible::Name),
            QStringLiteral("Il software per archiviare bollette di ogni genere, con la foto "
                           "delle ricevute di pagamento scattata direttamente dalla webcam"));
    }

    // Space, Enter and a screen reader's press do what a click on a picture button does; a
    // click leaves the keyboard where it was.
    void pictureButtonPressedByKeyboard_data() {
        QTest::addColumn<int>("key"); // 0: the accessible press action
        QTest::newRow("Space") << int(Qt::Key_Space);
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("Enter") << int(Qt::Key_Enter);
        QTest::newRow("press action") << 0;
    }
    void pictureButtonPressedByKeyboard() {
        QFETCH(int, key);
        TfrmAvvio *menu = windowSet().frmAvvio;
        QVERIFY(showAndActivate(menu));
        QVERIFY(tabTo(menu, menu->imgInfo));
        QVERIFY(m_set->seams.modalClasses.isEmpty());
        if (key)
            press(menu, Qt::Key(key));
        else
            QAccessible::queryAccessibleInterface(menu->imgInfo)
                ->actionInterface()
                ->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(m_set->seams.modalClasses, QStringList{QStringLiteral("TfrmInfo")});
        // Other keys are not a press.
        press(menu, Qt::Key_A);
        press(menu, Qt::Key_Space, Qt::ControlModifier);
        QCOMPARE(m_set->seams.modalClasses.size(), 1);
    }

    // A click on a picture button leaves the keyboard in the box being typed in, as before
    // the buttons took the focus from Tab.
    void clickLeavesTheFocus() {
        TfrmBolletta *ed = windowSet().frmBolletta;
        QVERIFY(showAndActivate(ed));
        QCOMPARE(focused(), static_cast<QWidget *>(ed->txtConto));
        type(ed, QStringLiteral("12"));
        QVERIFY(clickOn(ed->cmdPrimo));
        QCOMPARE(ed->lblPosizione->text(), QStringLiteral("1"));
        QCOMPARE(focused(), static_cast<QWidget *>(ed->txtConto));
    }

    // The editor's keys: each does what its button does, from any box (Ctrl+Home too, which a
    // box would take for its cursor; PgUp in a date box, where a key asks for a date), and the
    // button's tooltip names it after the hint.
    void editorKeys_data() {
        QTest::addColumn<QString>("box");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("mods");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("position"); // lblPosizione afterwards, from card 1
        QTest::addColumn<QString>("modal");    // the window opened, if any
        struct Row {
            const char *box;
            Qt::Key key;
            Qt::KeyboardModifiers mods;
            const char *button, *position, *modal;
        };
        const Row rows[] = {
            {"txtConto", Qt::Key_PageDown, Qt::NoModifier, "cmdAvanti", "2", ""},
            {"txtDataSca", Qt::Key_PageDown, Qt::NoModifier, "cmdAvanti", "2", ""},
            {"txtImporto", Qt::Key_PageUp, Qt::NoModifier, "cmdIndietro", "1", ""},
            {"txtConto", Qt::Key_End, Qt::ControlModifier, "cmdUltimo", "2", ""},
            {"txtImporto", Qt::Key_End, Qt::ControlModifier, "cmdUltimo", "2", ""},
            {"txtNote", Qt::Key_Home, Qt::ControlModifier, "cmdPrimo", "1", ""},
            {"txtConto", Qt::Key_N, Qt::ControlModifier, "btnNuovo", "", ""},
            {"txtPreavviso", Qt::Key_D, Qt::ControlModifier, "btnDuplica", "", ""},
            {"txtCausale", Qt::Key_F, Qt::ControlModifier, "btnTrova", "1", "TfrmTrovaBollette"},
            {"txtDataPag", Qt::Key_P, Qt::ControlModifier, "btnStampa", "1", "TfrmStampaBol"},
        };
        for (const Row &r : rows)
            QTest::addRow("%s %s", r.button, r.box)
                << QString::fromLatin1(r.box) << int(r.key) << int(r.mods)
                << QString::fromLatin1(r.button) << QString::fromLatin1(r.position)
                << QString::fromLatin1(r.modal);
    }
    void editorKeys() {
        QFETCH(QString, box);
        QFETCH(int, key);
        QFETCH(int, mods);
        QFETCH(QString, button);
        QFETCH(QString, position);
        QFETCH(QString, modal);
        TfrmBolletta *ed = windowSet().frmBolletta;
        QVERIFY(showAndActivate(ed));
        press(ed, Qt::Key_Home, Qt::ControlModifier);
        QCOMPARE(ed->lblPosizione->text(), QStringLiteral("1"));
        auto *target = ed->findChild<QLineEdit *>(box);
        QVERIFY(target);
        target->setFocus();
        const QString before = target->text();
        press(ed, Qt::Key(key), Qt::KeyboardModifiers(mods));
        QCOMPARE(ed->lblPosizione->text(), position);
        QCOMPARE(m_set->seams.modalClasses,
                 modal.isEmpty() ? QStringList() : QStringList{modal}); // no date picker either
        if (position == QLatin1String("1")) // the key is not typed into the box
            QCOMPARE(target->text(), before);
        auto *b = ed->findChild<PictureBox *>(button);
        QVERIFY(b);
        QVERIFY2(b->toolTip().endsWith(QKeySequence(key | mods).toString(QKeySequence::NativeText) +
                                       u')'),
                 qPrintable(b->toolTip()));
    }

    // Ctrl+S saves; the card stays on screen.
    void editorSaveKey() {
        TfrmBolletta *ed = windowSet().frmBolletta;
        QVERIFY(showAndActivate(ed));
        press(ed, Qt::Key_End, Qt::ControlModifier);
        ed->txtNote->setFocus();
        type(ed, QStringLiteral("x"));
        press(ed, Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(m_set->seams.lastMessage(),
                 QStringLiteral("Le modifiche apportate alla scheda corrente sono state salvate "
                                "in archivio."));
        Archive archive;
        QVERIFY(archive.open());
        QCOMPARE((*archive.readCard(2))[Field::Note], ed->txtNote->text());
        QVERIFY(ed->txtNote->text().endsWith(u'x'));
        QVERIFY(ed->btnSalva->toolTip().startsWith(
            QStringLiteral("Salva la scheda corrente in archivio. (")));
    }

    // From the login to a stored card and back to the main menu with the keyboard alone.
    void keyboardOnlyFromLoginToStoredCard() {
        QVERIFY(passwordstore::writeValue(Crypt::Encrypt(QStringLiteral("PROVA"))));
        QFile::remove(m_set->folder.file(QStringLiteral("Bollette.pro")));
        const WindowSet &s = windowSet();
        QVERIFY(showAndActivate(s.frmPassword));
        QCOMPARE(focused(), static_cast<QWidget *>(s.frmPassword->txtPassword));
        type(s.frmPassword, QStringLiteral("prova"));
        press(s.frmPassword, Qt::Key_Return);
        QTRY_VERIFY(s.frmAvvio->isVisible());
        QVERIFY(!s.frmPassword->isVisible());
        QVERIFY(QTest::qWaitForWindowActive(s.frmAvvio));

        TfrmAvvio *menu = s.frmAvvio;
        QVERIFY(focused() && focused()->window() == menu);
        QVERIFY(tabTo(menu, menu->btnBolletta));
        press(menu, Qt::Key_Space);
        TfrmBolletta *ed = s.frmBolletta;
        QTRY_VERIFY(ed->isVisible());
        QVERIFY(!menu->isVisible());
        QVERIFY(QTest::qWaitForWindowActive(ed));
        QCOMPARE(focused(), static_cast<QWidget *>(ed->txtConto));

        // The date picker, asked for from the due-date box, is answered from the keyboard too:
        // Tab to Importa and Space.
        m_set->seams.onModal = [](QDialog *d) {
            d->show();
            d->activateWindow();
            if (!QTest::qWaitForWindowActive(d))
                return int(QDialog::Rejected);
            QWidget *importa = d->findChild<QWidget *>(QStringLiteral("btnImportaData"));
            if (!importa || !tabTo(d, importa))
                return int(QDialog::Rejected);
            press(d, Qt::Key_Space);
            // As a window manager does, the editor has the keyboard again once the picker
            // has gone.
            d->parentWidget()->window()->activateWindow();
            if (!QTest::qWaitForWindowActive(d->parentWidget()->window()))
                return int(QDialog::Rejected); // the date is then missing below
            return d->result();
        };
        const QStringList texts = {QStringLiteral("1234567"),
                                   QStringLiteral("45,5"),
                                   QStringLiteral("Acqua Pubblica"),
                                   QStringLiteral("Bolletta 3"),
                                   QString(),
                                   QString(),
                                   QStringLiteral("Mario Rossi"),
                                   QString(),
                                   QString(),
                                   QStringLiteral("acqua")};
        for (const QString &t : texts) {     // Conto .. TipoBolletta, Enter moving on
            if (focused() == ed->txtImporto) // its "0,00" goes first
                for (int i = 0; i < 4; ++i)
                    press(ed, Qt::Key_Backspace);
            type(ed, t);
            press(ed, Qt::Key_Return);
        }
        QCOMPARE(focused(), static_cast<QWidget *>(ed->txtFattura));
        for (int i = 0; i < 4; ++i) // Fattura, DataFat, Ufficio, Note
            press(ed, Qt::Key_Return);
        QCOMPARE(focused(), static_cast<QWidget *>(ed->txtDataSca));
        press(ed, Qt::Key_Return); // asks for the date
        QCOMPARE(m_set->seams.modalClasses, QStringList{QStringLiteral("TfrmCalendario")});
        QCOMPARE(ed->txtDataSca->text(),
                 QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")));

        press(ed, Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(m_set->seams.lastMessage(),
                 QStringLiteral("La scheda corrente è stata inserita in archivio."));
        QCOMPARE(ed->lblPosizione->text(), QStringLiteral("1"));

        QVERIFY(tabTo(ed, ed->btnEsci));
        press(ed, Qt::Key_Return);
        QTRY_VERIFY(menu->isVisible());
        QVERIFY(!ed->isVisible());

        Archive archive;
        QVERIFY(archive.open());
        QCOMPARE(archive.count(), std::optional<qint64>(1));
        const TScheda card = *archive.readCard(1);
        QCOMPARE(card[Field::Conto], QStringLiteral("1234567"));
        QCOMPARE(card[Field::Importo], QStringLiteral("45,50"));
        QCOMPARE(card[Field::Intestatario], QStringLiteral("Acqua Pubblica"));
        QCOMPARE(card[Field::Causale], QStringLiteral("Bolletta 3"));
        QCOMPARE(card[Field::Esecutore], QStringLiteral("Mario Rossi"));
        QCOMPARE(card[Field::TipoBolletta], QStringLiteral("acqua"));
        QCOMPARE(card[Field::DataSca], QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")));
    }
};

QTEST_MAIN(TestAccess)
#include "tst_access.moc"
