// The editor's buttons that open other windows: each opens a fresh window owned by the editor,
// hands over what that window needs, runs it modally and destroys it afterwards.
#include "Click.h"
#include "TestSupport.h"

#include "app/HelpPages.h"
#include "app/TfrmGuida.h"
#include "editor/TfrmBolletta.h"
#include "export/TfrmExpBollette.h"
#include "lists/TfrmScadute.h"
#include "lists/TfrmSospesi.h"
#include "lists/TfrmTrovaBollette.h"
#include "media/TfrmAllegaCartella.h"
#include "media/TfrmWebCam.h"
#include "media/TfrmZoom.h"
#include "printing/TfrmAnteprimaPrev.h"
#include "printing/TfrmStampaBol.h"
#include "app/WindowSet.h"

#include <QPointer>
#include <QTest>

// The tests look at each dialog inside SeamDoubles::onModal, which is handed the dialog while it
// still exists and returns the result the editor gets back. Nothing is checked on a dialog after
// that, except that it is gone.
class TestEditorWindows : public QObject {
    Q_OBJECT
    TfrmBolletta *ed = nullptr;

private slots:
    // QtTest runs this before each test function and again before each data row. The window set
    // owns the editor, so ed is valid only until cleanup() destroys the set.
    void init() {
        createWindowSet();
        ed = windowSet().frmBolletta;
        ed->show();
    }
    void cleanup() { destroyWindowSet(); }

    // Each row pairs a button's object name, looked up with findChild, with the class name
    // expected from the dialog it opens.
    void opensFreshOwnedDialog_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("className");
        QTest::newRow("trova") << "btnTrova"
                               << "TfrmTrovaBollette";
        QTest::newRow("allegati") << "btnAllegati"
                                  << "TfrmAllegaCartella";
        QTest::newRow("anteprima") << "btnAnteprima"
                                   << "TfrmAnteprimaPrev";
        QTest::newRow("stampa") << "btnStampa"
                                << "TfrmStampaBol";
        // The two deadline buttons are easy to mix up: btnScadenze opens TfrmSospesi, while
        // btnScadute opens TfrmScadute.
        QTest::newRow("scadenze") << "btnScadenze"
                                  << "TfrmSospesi";
        QTest::newRow("scadute") << "btnScadute"
                                 << "TfrmScadute";
        QTest::newRow("esporta") << "btnEsporta"
                                 << "TfrmExpBollette";
        QTest::newRow("webcam") << "btnAcquisisciFoto"
                                << "TfrmWebCam";
        QTest::newRow("zoom") << "btnZoomFoto"
                              << "TfrmZoom";
        QTest::newRow("guida") << "btnGuida"
                               << "TfrmGuida";
    }
    void opensFreshOwnedDialog() {
        QFETCH(QString, button);
        QFETCH(QString, className);
        TempProgramFolder folder;
        SeamDoubles seams;
        // QPointer turns null by itself when the dialog is destroyed, so the last check can read
        // it without touching a deleted object.
        QPointer<QDialog> opened;
        bool owned = false;
        seams.onModal = [&](QDialog *d) {
            opened = d;
            // A fresh instance owned by the editor, not one of the start-up instances.
            owned = d->parentWidget() == ed;
            // Rejected makes the dialog end as if it had been cancelled.
            return int(QDialog::Rejected);
        };
        QVERIFY(clickOn(ed->findChild<QWidget *>(button)));
        // Comparing the whole list also proves that one click opens one dialog and no second one.
        QCOMPARE(seams.modalClasses, QStringList{className});
        QVERIFY(owned);
        QVERIFY(opened.isNull()); // destroyed when it closed
    }

    // The click handlers are called directly, one after the other, and the hook notes what each
    // dialog received. The order of the calls therefore fixes the order of the expected list.
    void handsOverWhatEachWindowNeeds() {
        TempProgramFolder folder;
        SeamDoubles seams;
        QImage photo(120, 90, QImage::Format_RGB32);
        photo.fill(Qt::darkCyan);
        ed->imgFoto->setImage(photo);
        // The blanks around the name must not reach the dialogs: "bolletta.pdf" is expected as the
        // file, and "bolletta", without its extension, as lblMemory. The second slot stays unset,
        // which gives the empty places between the bars in the expected text.
        ed->lblFile01->setText(QStringLiteral(" bolletta.pdf "));
        ed->lblFile03->setText(QStringLiteral("foto.png"));
        ed->lblDesc01->setText(QStringLiteral("Bolletta originale"));
        ed->lblDesc03->setText(QStringLiteral("Foto"));

        QStringList seen;
        seams.onModal = [&](QDialog *d) {
            // A dialog of a class not listed here adds nothing to seen, so the comparison below
            // would then fail on a missing entry.
            if (auto *t = qobject_cast<TfrmTrovaBollette *>(d)) {
                seen << QStringLiteral("trova:") + t->lblMemory->text();
            } else if (auto *a = qobject_cast<TfrmAllegaCartella *>(d)) {
                seen << QStringList{a->lblMemory->text(), a->txtFile01->text(),
                                    a->txtFile02->text(), a->txtFile03->text(),
                                    a->txtDesc01->text(), a->txtDesc02->text(),
                                    a->txtDesc03->text()}
                            .join(u'|');
            } else if (auto *p = qobject_cast<TfrmAnteprimaPrev *>(d)) {
                // The comparison is by image content, so a copy of the photo counts as equal. A
                // match is written as 1 and a difference as 0.
                seen << QStringLiteral("anteprima:%1").arg(p->imgLogo->image() == photo);
            } else if (auto *s = qobject_cast<TfrmStampaBol *>(d)) {
                seen << QStringLiteral("stampa:%1").arg(s->imgLogo->image() == photo);
            } else if (auto *z = qobject_cast<TfrmZoom *>(d)) {
                seen << QStringLiteral("zoom:%1").arg(z->imgFoto->image() == photo);
            } else if (auto *g = qobject_cast<TfrmGuida *>(d)) {
                seen << QStringLiteral("guida:") + g->lblTitolo->text();
            }
            return int(QDialog::Rejected);
        };
        ed->btnTrovaClick();
        ed->btnAllegatiClick();
        ed->btnAnteprimaClick();
        ed->btnStampaClick();
        ed->btnZoomFotoClick();
        ed->btnGuidaClick();
        QCOMPARE(seen, (QStringList{
                           QStringLiteral("trova:bolletta"),
                           QStringLiteral("bolletta|bolletta.pdf||foto.png|Bolletta "
                                          "originale||Foto"),
                           QStringLiteral("anteprima:1"),
                           QStringLiteral("stampa:1"),
                           QStringLiteral("zoom:1"),
                           QStringLiteral("guida:") + helpEditorPage().title,
                       }));
        // Handing the photo over must leave the editor's own picture as it was.
        QCOMPARE(ed->imgFoto->image(), photo);
        QVERIFY(seams.messages.isEmpty());
    }
};

QTEST_MAIN(TestEditorWindows)
#include "tst_editor_windows.moc"
