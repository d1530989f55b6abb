// The amount box as a person meets it: reached by a click, by Tab or by Enter, an amount typed
// at the keyboard, the box left with Tab, then Salva clicked. What the box shows afterwards and
// what reaches the archive (or what the editor says instead). Also Tab out of the filtered
// boxes, the whole text offered on entry, the highlight after the date picker and the hint bar
// after Nuovo.
#include "Click.h"
#include "EditorFixture.h"
#include "TestSupport.h"

#include "archive/Archive.h"
#include "archive/Text.h"
#include "editor/TfrmBolletta.h"
#include "editor/TfrmCalendario.h"
#include "app/WindowSet.h"
#include "ui/CardEditor.h"

#include <QTest>

namespace {

const QString kInserted = QStringLiteral("La scheda corrente è stata inserita in archivio.");

// Keys typed at the window, which hands them to the widget with the focus.
void typeAtWindow(QWidget *window, const QString &text) {
    for (QChar ch : text)
        QTest::keyClick(window->windowHandle(), ch.toLatin1());
}
void pressAtWindow(QWidget *window, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::keyClick(window->windowHandle(), key, mods);
}

QWidget *focused() {
    return QApplication::focusWidget();
}

} // namespace

class TestEditorAmount : public QObject {
    Q_OBJECT
    TfrmBolletta *ed = nullptr;
    std::unique_ptr<TempProgramFolder> folder;
    std::unique_ptr<SeamDoubles> seams;

    // The window's keyboard goes to the box clicked.
    bool clickInto(QLineEdit *box) { return clickOn(box) && focused() == box; }

private slots:
    void init() {
        folder = std::make_unique<TempProgramFolder>();
        seams = std::make_unique<SeamDoubles>();
        ed = showEditorForClicks();
        QVERIFY(ed);
        ed->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(ed));
    }
    void cleanup() {
        destroyWindowSet();
        seams.reset();
        folder.reset();
    }

    void typedAmount_data() {
        QTest::addColumn<QString>("how");   // click, tab, enter
        QTest::addColumn<QString>("typed"); // keys typed into the untouched "0,00"
        QTest::addColumn<QString>("shown"); // the box after Tab left it
        QTest::addColumn<QString>("stored"); // Importo of the stored card; empty: nothing stored
        const char *ways[] = {"click", "tab", "enter"};
        for (const char *how : ways) {
            QTest::addRow("%s, 84,50", how) << how << "84,50"
                                            << "84,50"
                                            << "84,50";
            // The dot cannot be typed: what remains is read as written.
            QTest::addRow("%s, 84.5", how) << how << "84.5"
                                           << "845,00"
                                           << "845,00";
            // Not an amount: it stays as typed, with the focus, and Salva stores nothing.
            QTest::addRow("%s, 12,3,4", how) << how << "12,3,4"
                                             << "12,3,4"
                                             << "";
        }
    }
    void typedAmount() {
        QFETCH(QString, how);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(QString, stored);
        fillEditor(ed, sampleCard(1));
        ed->txtImporto->setText(QStringLiteral("0,00"));

        if (how == "click") {
            QVERIFY(clickInto(ed->txtImporto));
        } else {
            QVERIFY(clickInto(ed->txtConto));
            pressAtWindow(ed, how == "tab" ? Qt::Key_Tab : Qt::Key_Return);
        }
        QCOMPARE(focused(), ed->txtImporto);
        QCOMPARE(ed->txtImporto->selectedText(), QStringLiteral("0,00"));
        QVERIFY(ed->highlightOf(ed->txtImporto)->isVisible());

        typeAtWindow(ed, typed);
        pressAtWindow(ed, Qt::Key_Tab);
        QCoreApplication::processEvents(); // the complaint waits for the focus change to end
        QCOMPARE(ed->txtImporto->text(), shown);

        const QString complaint = QStringLiteral("Importo non valido: ") + typed;
        if (stored.isEmpty()) {
            QCOMPARE(seams->messages.size(), 1);
            QVERIFY2(seams->lastMessage().startsWith(complaint), qPrintable(seams->lastMessage()));
            QCOMPARE(focused(), ed->txtImporto); // kept for the correction
            QVERIFY(ed->highlightOf(ed->txtImporto)->isVisible());
            QVERIFY(!ed->highlightOf(ed->txtIntestatario)->isVisible());
        } else {
            QVERIFY2(seams->messages.isEmpty(), qPrintable(seams->lastMessage()));
            QCOMPARE(focused(), ed->txtIntestatario);
            QVERIFY(!ed->highlightOf(ed->txtImporto)->isVisible());
        }

        seams->messages.clear();
        QVERIFY(clickOn(ed->btnSalva));
        QVERIFY(!seams->messages.isEmpty());
        Archive archive(folder->path());
        QVERIFY(archive.open());
        if (stored.isEmpty()) {
            QVERIFY2(seams->messages.first().text.startsWith(complaint),
                     qPrintable(seams->messages.first().text));
            QCOMPARE(archive.count(), std::optional<qint64>(0));
            QCOMPARE(focused(), ed->txtImporto);
        } else {
            QCOMPARE(seams->lastMessage(), kInserted);
            QCOMPARE(archive.count(), std::optional<qint64>(1));
            QCOMPARE(text::trim(archive.readCard(1)->fields[int(Field::Importo)]), stored);
        }
    }

    // Entering any box from the keyboard offers its whole text, so typing replaces it.
    void enteringSelectsTheWholeText() {
        fillEditor(ed, sampleCard(1));
        QVERIFY(clickInto(ed->txtConto));
        QLineEdit *from = ed->txtConto;
        for (QLineEdit *next : {ed->txtImporto, ed->txtIntestatario, ed->txtCausale}) {
            pressAtWindow(ed, Qt::Key_Return);
            QCOMPARE(focused(), next);
            QCOMPARE(next->selectedText(), next->text());
            QVERIFY(!next->text().isEmpty());
            from = next;
        }
        typeAtWindow(ed, QStringLiteral("Nuova"));
        QCOMPARE(from->text(), QStringLiteral("Nuova"));
        // A click elsewhere than the untouched amount puts the caret where it lands.
        QVERIFY(clickInto(ed->txtNote));
        QCOMPARE(ed->txtNote->selectedText(), QString());
    }

    // Tab and Shift+Tab leave the two filtered boxes as they leave the others; Enter keeps its
    // own step and the filter still keeps letters out.
    void tabLeavesTheFilteredBoxes_data() {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("after");  // Tab goes here
        QTest::addColumn<QString>("before"); // Shift+Tab goes here
        QTest::newRow("amount") << "txtImporto"
                                << "txtIntestatario"
                                << "txtConto";
        QTest::newRow("notice days") << "txtPreavviso"
                                     << "txtDataPag"
                                     << "txtDataSca";
    }
    void tabLeavesTheFilteredBoxes() {
        QFETCH(QString, box);
        QFETCH(QString, after);
        QFETCH(QString, before);
        auto *b = ed->findChild<QLineEdit *>(box);
        QVERIFY(clickInto(b));
        b->clear();
        typeAtWindow(ed, QStringLiteral("1x2"));
        QCOMPARE(b->text(), QStringLiteral("12"));
        pressAtWindow(ed, Qt::Key_Tab);
        QCOMPARE(focused()->objectName(), after);
        QVERIFY(ed->highlightOf(qobject_cast<QLineEdit *>(focused()))->isVisible());
        QVERIFY(!ed->highlightOf(b)->isVisible());
        QVERIFY(clickInto(b));
        pressAtWindow(ed, Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(focused()->objectName(), before);
        QVERIFY(clickInto(b));
        pressAtWindow(ed, Qt::Key_Return);
        QCOMPARE(focused()->objectName(),
                 box == "txtImporto" ? QStringLiteral("txtIntestatario")
                                     : QStringLiteral("txtDataPag"));
        QVERIFY(seams->modalClasses.isEmpty());
    }

    // After a date is picked the highlight is on the box with the focus, and on no other, even
    // when the focus moved while the editor was not the active window (a desktop that gives
    // the keyboard back late): an inactive window gets no focus events.
    void highlightFollowsTheFocusAfterThePicker() {
        seams->onModal = [&](QDialog *d) {
            auto *cal = qobject_cast<TfrmCalendario *>(d);
            if (!cal)
                return int(QDialog::Rejected);
            cal->calAppuntamenti->setSelectedDate(QDate(2026, 3, 5));
            cal->btnImportaData->click();
            return cal->result();
        };
        QVERIFY(clickInto(ed->txtDataSca));
        pressAtWindow(ed, Qt::Key_A);
        QCOMPARE(seams->modalClasses, QStringList{QStringLiteral("TfrmCalendario")});
        QCOMPARE(ed->txtDataSca->text(), QStringLiteral("05/03/2026"));

        QWidget other;
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        ed->txtTimbro->setFocus(); // reaches the editor before it is active again
        ed->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(ed));
        QCOMPARE(focused(), ed->txtTimbro);
        for (int i = 0; i < 18; ++i) {
            QLineEdit *b = ed->fieldBox(Field(i));
            QVERIFY2(ed->highlightOf(b)->isVisible() == (b == ed->txtTimbro),
                     qPrintable(b->objectName()));
        }
    }

    // A click into the untouched "0" of the notice days selects it, as the amount's "0,00":
    // what is typed replaces it and is stored as typed.
    void noticeDaysReplaceTheUntouchedZero_data() {
        QTest::addColumn<QString>("typed");
        QTest::newRow("120") << "120";
        QTest::newRow("10") << "10";
    }
    void noticeDaysReplaceTheUntouchedZero() {
        QFETCH(QString, typed);
        fillEditor(ed, sampleCard(1));
        ed->txtPreavviso->setText(QStringLiteral("0"));
        QVERIFY(clickInto(ed->txtPreavviso));
        QCOMPARE(ed->txtPreavviso->selectedText(), QStringLiteral("0"));
        typeAtWindow(ed, typed);
        QCOMPARE(ed->txtPreavviso->text(), typed);
        QVERIFY(clickOn(ed->btnSalva));
        QCOMPARE(seams->lastMessage(), kInserted);
        Archive archive(folder->path());
        QVERIFY(archive.open());
        QCOMPARE(text::trim(archive.readCard(1)->fields[int(Field::Preavviso)]), typed);
        // Days already typed are not the untouched "0": a click places the caret.
        QVERIFY(clickInto(ed->txtPreavviso));
        QCOMPARE(ed->txtPreavviso->selectedText(), QString());
    }

    // A card handed over by another window (the invoice import, the expected bills) finds the
    // hint bar as a fresh opening does, not with the hint last pointed at.
    void aCardHandedOverStartsTheHintBarAfresh_data() {
        QTest::addColumn<bool>("hidden"); // the editor was closed meanwhile
        QTest::newRow("editor open") << false;
        QTest::newRow("editor closed") << true;
    }
    void aCardHandedOverStartsTheHintBarAfresh() {
        QFETCH(bool, hidden);
        QVERIFY(hoverOn(ed->txtConto)); // the pointer comes to Esci from elsewhere
        QVERIFY(hoverOn(ed->btnEsci));
        QCOMPARE(ed->panInfo->text(), QStringLiteral("Esci da questa schermata di lavoro."));
        if (hidden)
            ed->hide();
        cardeditor::current()->startCardToComplete(sampleCard(2), Field::TipoBolletta);
        QVERIFY(ed->isVisible());
        QCOMPARE(ed->panInfo->text(), QStringLiteral("Pronto per archiviare una nuova scheda..."));
    }

    void nuovoResetsTheHintBar() {
        QVERIFY(hoverOn(ed->btnSalva));
        QCOMPARE(ed->panInfo->text(), QStringLiteral("Salva la scheda corrente in archivio."));
        QVERIFY(clickOn(ed->btnNuovo));
        QCOMPARE(ed->panInfo->text(), QStringLiteral("Pronto per archiviare una nuova scheda..."));
        QCOMPARE(focused(), ed->txtConto);
    }
};

QTEST_MAIN(TestEditorAmount)
#include "tst_editor_amount.moc"
