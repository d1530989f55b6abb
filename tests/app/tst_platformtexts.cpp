// The texts that Qt draws itself (message box buttons, file and print dialogs) read in Italian
// once the program has loaded Qt's catalogue, as the program does at start.
#include "TestSupport.h"

#include "app/PlatformTexts.h"
#include "ui/Seams.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QTest>
#include <QTimer>
#include <QTranslator>

#include <functional>

namespace {

// Runs open(), which shows a modal dialog, and hands that dialog to look() before closing it.
void whileModal(const std::function<void()> &open, const std::function<void(QWidget *)> &look) {
    // Tells a dialog that never came up from one whose texts are wrong, and keeps look() to a
    // single call.
    bool seen = false;
    QTimer poll;
    poll.setInterval(5);
    // open() blocks in the dialog's own event loop, so the dialog can only be reached from
    // something that loop runs. The timer is started before open() and goes on firing inside it.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        // A tick may come before the dialog is up, or again while it is closing; both are passed
        // over.
        if (!dialog || seen)
            return;
        seen = true;
        look(dialog);
        // Ends the dialog's loop as a cancel would, so that open() returns.
        dialog->reject();
    });
    poll.start();
    open();
    // In a helper this macro returns only from the helper: the calling test goes on to its own
    // comparisons, with its texts still empty.
    QVERIFY2(seen, "no dialog was shown");
}

// Gives the texts without their mnemonic marks, "&No" as "No", and an empty list when the dialog
// is not a QMessageBox.
QStringList buttonTexts(QWidget *dialog) {
    QStringList texts;
    if (auto *box = qobject_cast<QMessageBox *>(dialog))
        for (QAbstractButton *b : box->buttons())
            texts << b->text().remove(u'&');
    // The order of a box's buttons follows the platform's layout, so the texts are sorted, and the
    // expected lists must be written in sorted order too.
    texts.sort();
    return texts;
}

// A missing label gives a text such as "(no lookInLabel)", so the failed comparison names what was
// not found.
QString labelText(QWidget *dialog, const char *name) {
    auto *label = dialog->findChild<QLabel *>(QLatin1String(name));
    return label ? label->text().remove(u'&') : QStringLiteral("(no %1)").arg(QLatin1String(name));
}

} // namespace

class TestPlatformTexts : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        // A failure here makes QTest skip the test functions, so a missing catalogue is reported
        // once and not as many wrong texts.
        QVERIFY2(platformtexts::install(*qApp),
                 "qtbase_it.qm was not found: install qt6-translations-l10n (scripts/deps)");
    }

    void messageBoxButtons_data() {
        // The enum travels as an int, which needs no metatype of its own, and is cast back in the
        // test.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("buttons");
        const QStringList okCancel{QStringLiteral("Annulla"), QStringLiteral("OK")};
        QTest::newRow("warning") << int(seams::MessageKind::Warning) << okCancel;
        QTest::newRow("error") << int(seams::MessageKind::Error) << okCancel;
        QTest::newRow("information") << int(seams::MessageKind::Information) << okCancel;
        QTest::newRow("plain") << int(seams::MessageKind::Plain)
                               << QStringList{QStringLiteral("OK")};
        QTest::newRow("confirmation")
            << int(seams::MessageKind::Confirmation)
            << QStringList{QStringLiteral("No"), QStringLiteral("S\u00ec")};
    }
    void messageBoxButtons() {
        QFETCH(int, kind);
        QFETCH(QStringList, buttons);
        QStringList shown;
        whileModal(
            [&] {
                const QString text = QStringLiteral("Prova");
                switch (seams::MessageKind(kind)) {
                case seams::MessageKind::Warning:
                    seams::warning(nullptr, text);
                    break;
                case seams::MessageKind::Error:
                    seams::error(nullptr, text);
                    break;
                case seams::MessageKind::Information:
                    seams::information(nullptr, text);
                    break;
                case seams::MessageKind::Plain:
                    seams::plain(nullptr, text);
                    break;
                case seams::MessageKind::Confirmation:
                    seams::confirm(nullptr, text);
                    break;
                }
            },
            [&](QWidget *d) { shown = buttonTexts(d); });
        QCOMPARE(shown, buttons);
    }

    void fileDialogLabels_data() {
        QTest::addColumn<bool>("save");
        QTest::addColumn<QString>("accept");
        QTest::newRow("open") << false << QStringLiteral("Apri");
        QTest::newRow("save") << true << QStringLiteral("Salva");
    }
    void fileDialogLabels() {
        QFETCH(bool, save);
        QFETCH(QString, accept);
        TempProgramFolder folder;
        QString lookIn, fileName, fileType;
        QStringList buttons;
        whileModal(
            [&] {
                seams::FileDialogRequest r;
                r.save = save;
                r.title = QStringLiteral("Scegli");
                r.folder = folder.path();
                r.filter = QStringLiteral("File Jpeg (*.jpg)");
                seams::fileDialog(nullptr, r);
            },
            [&](QWidget *d) {
                // These are object names inside Qt's own file dialog; a desktop's native dialog
                // would have no such children.
                lookIn = labelText(d, "lookInLabel");
                fileName = labelText(d, "fileNameLabel");
                fileType = labelText(d, "fileTypeLabel");
                if (auto *box = d->findChild<QDialogButtonBox *>())
                    for (QAbstractButton *b : box->buttons())
                        buttons << b->text().remove(u'&');
            });
        QCOMPARE(lookIn, QStringLiteral("Cerca in:"));
        QCOMPARE(fileName, QStringLiteral("Nome del file:"));
        QCOMPARE(fileType, QStringLiteral("File di tipo:"));
        buttons.sort();
        // For the save row the list starts as "Salva", "Annulla" and sorts to "Annulla", "Salva",
        // as the shown buttons do.
        QStringList expected{accept, QStringLiteral("Annulla")};
        expected.sort();
        QCOMPARE(buttons, expected);
    }

    void printDialogIsItalian() {
        QPrinter printer;
        // The dialog is never shown: its buttons are looked up among its children, at any depth,
        // as soon as it is built.
        QPrintDialog dialog(&printer);
        QString print;
        const QList<QAbstractButton *> buttons = dialog.findChildren<QAbstractButton *>();
        for (QAbstractButton *b : buttons)
            if (b->text().remove(u'&') == QStringLiteral("Stampa"))
                print = b->text();
        QVERIFY2(!print.isEmpty(), "the print dialog has no \"Stampa\" button");
        // One Italian button does not prove the others were translated, so the English texts must
        // be absent from all of them.
        for (QAbstractButton *b : buttons)
            QVERIFY2(b->text().remove(u'&') != QStringLiteral("Print") &&
                         b->text().remove(u'&') != QStringLiteral("Cancel"),
                     qPrintable(b->text()));
    }
};

QTEST_MAIN(TestPlatformTexts)
#include "tst_platformtexts.moc"
