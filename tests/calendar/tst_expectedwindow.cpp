// The expected bills at the window: "Bollette attese..." in the context menu of the due lists
// opens them; a double click or "Crea scheda" starts the new card in the editor from the
// series' last card, and nothing is stored until Salva.
#include "Click.h"
#include "EditorFixture.h"
#include "SeriesCards.h"
#include "TestSupport.h"

#include "calendar/TfrmAttese.h"
#include "editor/TfrmBolletta.h"
#include "lists/TfrmScadute.h"
#include "lists/TfrmSospesi.h"
#include "lists/CardListPanel.h"
#include "lists/DeadlineListDialog.h"
#include "app/WindowSet.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

namespace {

// A paid card of a series, with everything that belonged to that bill only.
TScheda bill(const QString &holder, const QString &type, const QString &due,
             const QString &amount) {
    TScheda c = seriesCard(holder, type, due, amount);
    c[Field::Pagato] = kPaidYes;
    c[Field::DataPag] = due;
    c[Field::Timbro] = QStringLiteral("Poste 123");
    c[Field::Fattura] = QStringLiteral("F-") + due;
    c[Field::DataFat] = due;
    c[Field::File01] = QStringLiteral("fattura.pdf");
    c[Field::Desc01] = QStringLiteral("Fattura");
    c[Field::Causale] = QStringLiteral("Consumi fino al ") + due;
    c[Field::Note] = QStringLiteral("pagata allo sportello");
    return c;
}

// Right-clicks the list of a due-list window and picks "Bollette attese..." from the menu that
// opens. A menu run with exec() has an event loop of its own, so the pick is also queued
// before the click; a popup menu is open when the click returns.
bool pickExpectedBills(DeadlineListDialog *list) {
    bool picked = false;
    auto pick = [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (picked || !menu || !menu->actions().contains(list->actAttese))
            return;
        picked = clickOn(menu, menu->actionGeometry(list->actAttese).center());
        if (!picked)
            menu->close();
    };
    {
        QObject scope; // the queued pick goes with it when it has not run
        QTimer::singleShot(0, &scope, pick);
        QWidget *viewport = list->panContainer->lstRecords->viewport();
        if (!clickOn(viewport, QPoint(40, viewport->height() - 10), Qt::RightButton))
            return false;
    }
    pick();
    return picked;
}

QStringList rows(const QTreeWidget *tree) {
    QStringList out;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QStringList cells;
        for (int c = 0; c < tree->columnCount(); ++c)
            cells << tree->topLevelItem(i)->text(c);
        out << cells.join(u'|');
    }
    return out;
}

} // namespace

class TestExpectedWindow : public QObject {
    Q_OBJECT
    TfrmBolletta *ed = nullptr;

private slots:
    void init() {
        ed = showEditorForClicks();
        QVERIFY(ed);
        DeadlineListDialog::setToday(QDate(2026, 3, 1));
    }
    void cleanup() {
        DeadlineListDialog::setToday(QDate());
        destroyWindowSet();
    }

    // From the due list: the expected bills are listed, and a double click starts the card.
    void startCardFromExpectedBill() {
        TempProgramFolder folder;
        SeamDoubles seams;
        const QList<TScheda> cards = {
            bill("Rossi Mario", "Telefono", "16/12/2025", "30,00"),
            bill("Acque Spa", "Acqua", "10/10/2025", "41,00"),
            bill("Rossi Mario", "Telefono", "15/01/2026", "32,00"),
            bill("Acque Spa", "Acqua", "12/12/2025", "45,00"),
            bill("Rossi Mario", "telefono", "14/02/2026", "31,00"), // shown as most write it
            bill("Acque Spa", "Acqua", "09/02/2026", "43,50"),
            bill("Ended", "Gas", "01/03/2025", "10,00"),
            bill("Ended", "Gas", "01/04/2025", "10,00"),
            bill("Ended", "Gas", "01/05/2025", "10,00"),
        };
        writeCards(folder.path(), cards);
        const QByteArray before = folder.read(QStringLiteral("Bollette.pro"));

        QStringList shown;
        QStringList windows;
        seams.onModal = [&](QDialog *d) {
            windows << d->objectName();
            d->show();
            if (!QTest::qWaitForWindowExposed(d))
                return int(QDialog::Rejected);
            if (auto *due = qobject_cast<TfrmSospesi *>(d)) {
                if (!pickExpectedBills(due))
                    d->reject();
            } else if (auto *attese = qobject_cast<TfrmAttese *>(d)) {
                shown = rows(attese->lstAttese);
                QTreeWidget *tree = attese->lstAttese;
                const QRect second = tree->visualItemRect(tree->topLevelItem(1));
                if (!doubleClickOn(tree->viewport(), second.center()))
                    d->reject();
            }
            return d->result();
        };
        QVERIFY(clickOn(ed->btnScadenze));
        QCOMPARE(windows, (QStringList{"frmSospesi", "frmAttese"}));
        QCOMPARE(shown, (QStringList{"Rossi Mario|Telefono|14/03/2026|31,00|1 mese|1, 3, 5",
                                     "Acque Spa|Acqua|09/04/2026|43,50|2 mesi|2, 4, 6"}));
        QCOMPARE(seams.messages.size(), 0);

        // The water bill's last card (6), with the expected date and the amount left empty;
        // what described that one bill (causale, notes, invoice, payment, stamp) starts empty.
        TScheda expected = cards[5];
        expected[Field::DataSca] = QStringLiteral("09/04/2026");
        expected[Field::Importo] = QStringLiteral("0,00");
        for (Field f : {Field::Causale, Field::Note, Field::DataPag, Field::Timbro, Field::Fattura,
                        Field::DataFat, Field::File01, Field::Desc01})
            expected[f].clear();
        expected[Field::Pagato] = kPaidNo;
        QCOMPARE(ed->cardFromControls(), expected);
        QCOMPARE(ed->lblPosizione->text(), QString());
        QCOMPARE(ed->focusWidget(), ed->txtImporto);
        // The yellow highlight went with the keys, though the editor was behind the lists when
        // its focus moved (no focus events reach a window that is not active).
        QVERIFY(ed->findChild<QWidget *>(QStringLiteral("effImporto"))->isVisible());
        QVERIFY(!ed->findChild<QWidget *>(QStringLiteral("effConto"))->isVisible());
        QCOMPARE(folder.read(QStringLiteral("Bollette.pro")), before);

        // The person types the amount and this bill's causale and saves: a new card, not a
        // rewrite of card 6. Without the causale the editor asks for it.
        ed->txtImporto->setText(QStringLiteral("44,20"));
        QVERIFY(clickOn(ed->btnSalva));
        QCOMPARE(seams.lastMessage(), QStringLiteral("Attenzione: per salvare la scheda \u00e8 "
                                                     "necessario indicare la causale della "
                                                     "bolletta."));
        QCOMPARE(ed->lblPosizione->text(), QString());
        ed->txtCausale->setText(QStringLiteral("Consumi fino al 09/04/2026"));
        QVERIFY(clickOn(ed->btnSalva));
        QCOMPARE(seams.lastMessage(), QStringLiteral("La scheda corrente è stata inserita in "
                                                     "archivio."));
        QCOMPARE(ed->lblPosizione->text(), QStringLiteral("10"));
        QCOMPARE(folder.read(QStringLiteral("Bollette.pro")).left(before.size()), before);
    }

    // The overdue list has the same entry; with nothing expected the window says so and
    // "Crea scheda" stays off. Chiudi leaves the list open and the editor as it was.
    void nothingExpected() {
        TempProgramFolder folder;
        SeamDoubles seams;
        writeCards(folder.path(), {bill("Solo", "Gas", "01/01/2026", "5,00"),
                                   bill("Solo", "Gas", "01/02/2026", "5,00")});
        bool empty = false, createOff = false, listStillOpen = false;
        seams.onModal = [&](QDialog *d) {
            d->show();
            if (!QTest::qWaitForWindowExposed(d))
                return int(QDialog::Rejected);
            if (auto *overdue = qobject_cast<TfrmScadute *>(d)) {
                if (!pickExpectedBills(overdue))
                    d->reject();
                listStillOpen = d->isVisible();
                d->reject();
            } else if (auto *attese = qobject_cast<TfrmAttese *>(d)) {
                empty =
                    attese->lstAttese->topLevelItemCount() == 0 && attese->lblVuoto->isVisible();
                createOff = !attese->btnCrea->isEnabled();
                clickOn(attese->btnChiudi);
            }
            return d->result();
        };
        QVERIFY(clickOn(ed->btnScadute));
        QVERIFY(empty);
        QVERIFY(createOff);
        QVERIFY(listStillOpen);
        QCOMPARE(ed->txtConto->text(), QString());
    }

    // A bill whose date has passed stands out: its date in crimson, with the reason on it.
    void lateBillStandsOut() {
        TempProgramFolder folder;
        QList<TScheda> cards;
        for (const char *due : {"10/08/2025", "10/10/2025", "10/12/2025"})
            cards << bill("Acque Spa", "Acqua", due, "43,00");
        for (const char *due : {"16/12/2025", "15/01/2026", "14/02/2026"})
            cards << bill("Rossi Mario", "Telefono", due, "31,00");
        writeCards(folder.path(), cards);
        TfrmAttese attese(ed);
        attese.show();
        QVERIFY(QTest::qWaitForWindowExposed(&attese));
        QCOMPARE(rows(attese.lstAttese),
                 (QStringList{"Acque Spa|Acqua|10/02/2026|43,00|2 mesi|1, 2, 3",
                              "Rossi Mario|Telefono|14/03/2026|31,00|1 mese|4, 5, 6"}));
        const QTreeWidgetItem *late = attese.lstAttese->topLevelItem(0);
        const QTreeWidgetItem *coming = attese.lstAttese->topLevelItem(1);
        QCOMPARE(late->foreground(2).color(), QColor(0xDC, 0x14, 0x3C));
        QVERIFY(late->toolTip(2).startsWith(QStringLiteral("In ritardo")));
        QCOMPARE(coming->foreground(2).style(), Qt::NoBrush);
        QVERIFY(coming->toolTip(2).isEmpty());
    }
};

QTEST_MAIN(TestExpectedWindow)
#include "tst_expectedwindow.moc"
