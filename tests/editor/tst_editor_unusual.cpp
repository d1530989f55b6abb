// Salva on a card whose amount is far from the usual one of its bill asks first: "No" stores
// nothing and puts the focus in the amount box, "Sì" goes on with the saving as before, the
// duplicate question included. Cards without a series never ask.
#include "Click.h"
#include "EditorFixture.h"
#include "TestSupport.h"

#include "archive/Archive.h"
#include "editor/TfrmBolletta.h"
#include "app/WindowSet.h"
#include "ui/Seams.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

const QString kInserted = QStringLiteral("La scheda corrente è stata inserita in archivio.");
const QString kChanged =
    QStringLiteral("Le modifiche apportate alla scheda corrente sono state salvate in archivio.");

QString question(const QString &amount, const QString &usual, int position, const QString &day) {
    return QStringLiteral("Attenzione: l'importo di € %1 è molto diverso da quello abituale di "
                          "questa bolletta (€ %2, scheda %3 del %4).\r\n\r\n"
                          "Salvare comunque la scheda corrente?")
        .arg(amount, usual)
        .arg(position)
        .arg(day);
}

QString duplicateQuestion(int n) {
    return QStringLiteral("Attenzione: in archivio esiste già la scheda %1 con lo stesso conto "
                          "corrente, importo, intestatario e data di scadenza.\r\n\r\n"
                          "Salvare comunque la scheda corrente?")
        .arg(n);
}

TScheda light(const QString &due, const QString &amount) {
    return cardWith({{Field::DataSca, due}, {Field::Importo, amount}});
}

// A year of light bills, 50 euro each, on the 15th.
QList<TScheda> aYearOfLight() {
    QList<TScheda> cards;
    for (int m = 1; m <= 12; ++m)
        cards << light(QStringLiteral("15/%1/2025").arg(m, 2, 10, QChar('0')), "50,00");
    return cards;
}

} // namespace

class TestEditorUnusual : public QObject {
    Q_OBJECT
    TfrmBolletta *ed = nullptr;

    QStringList texts(const SeamDoubles &seams) const {
        QStringList t;
        for (const auto &m : seams.messages)
            t << m.text;
        return t;
    }
    // The amount typed as a person types it, over what the box holds.
    void typeAmount(const QString &amount) {
        ed->txtImporto->setFocus();
        ed->txtImporto->selectAll();
        QTest::keyClicks(ed->txtImporto, amount);
    }

private slots:
    void init() {
        ed = showEditorForClicks();
        QVERIFY(ed);
    }
    void cleanup() { destroyWindowSet(); }

    void asksBeforeSaving_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("due");
        QTest::addColumn<QStringList>("asked"); // empty: no question
        QTest::newRow("the comma forgotten") << "5000" << "15/01/2026"
                                             << QStringList{question("5000,00", "50,00", 1,
                                                                     "15/01/2025")};
        QTest::newRow("the comma one place off") << "5,00" << "15/03/2026"
                                                 << QStringList{question("5,00", "50,00", 3,
                                                                         "15/03/2025")};
        QTest::newRow("a usual amount") << "61,20" << "15/01/2026" << QStringList{};
        QTest::newRow("no year-ago card: the median of three, fivefold") << "240" << "15/04/2025"
                                                                         << QStringList{};
    }
    void asksBeforeSaving() {
        QFETCH(QString, typed);
        QFETCH(QString, due);
        QFETCH(QStringList, asked);
        TempProgramFolder folder;
        SeamDoubles seams;
        writeCards(folder.path(), aYearOfLight());
        fillEditor(ed, light(due, "0,00"));
        typeAmount(typed);
        QVERIFY(clickOn(ed->btnSalva));
        QCOMPARE(texts(seams), asked + QStringList{kInserted});
        if (!asked.isEmpty())
            QCOMPARE(int(seams.messages.first().kind), int(seams::MessageKind::Confirmation));
        QCOMPARE(ed->lblPosizione->text(), QStringLiteral("13"));
    }

    void noStoresNothingAndGoesToTheAmount() {
        TempProgramFolder folder;
        SeamDoubles seams;
        seams.confirmAnswers = {false};
        writeCards(folder.path(), aYearOfLight());
        const QByteArray before = folder.read(QStringLiteral("Bollette.pro"));
        fillEditor(ed, light("15/01/2026", "0,00"));
        typeAmount("1234");
        ed->txtNote->setFocus();
        QVERIFY(clickOn(ed->btnSalva));
        QCOMPARE(texts(seams), QStringList{question("1234,00", "50,00", 1, "15/01/2025")});
        QCOMPARE(folder.read(QStringLiteral("Bollette.pro")), before);
        QCOMPARE(ed->lblPosizione->text(), QString());
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(ed->txtImporto));
        QVERIFY(!QFile::exists(folder.file(QStringLiteral("13.jpg"))));
    }

    // "Sì" goes on to the duplicate question, and "No" there still stores nothing.
    void yesGoesOnToTheDuplicateQuestion_data() {
        QTest::addColumn<bool>("storeTheCopy");
        QTest::newRow("and no to the copy") << false;
        QTest::newRow("and yes to the copy") << true;
    }
    void yesGoesOnToTheDuplicateQuestion() {
        QFETCH(bool, storeTheCopy);
        TempProgramFolder folder;
        SeamDoubles seams;
        seams.confirmAnswers = {true, storeTheCopy};
        writeCards(folder.path(), aYearOfLight() << light("15/01/2026", "5000,00"));
        fillEditor(ed, light("15/01/2026", "5000"));
        QVERIFY(clickOn(ed->btnSalva));
        QStringList expected{question("5000,00", "50,00", 1, "15/01/2025"), duplicateQuestion(13)};
        if (storeTheCopy)
            expected << kInserted;
        QCOMPARE(texts(seams), expected);
        QCOMPARE(folder.read(QStringLiteral("Bollette.pro")).size(),
                 (storeTheCopy ? 14 : 13) * kRecordSize);
    }

    // A stored card being changed is compared with the others of its bill, not with itself.
    void rewriteAsksToo() {
        TempProgramFolder folder;
        SeamDoubles seams;
        writeCards(folder.path(), aYearOfLight() << light("15/01/2026", "52,00"));
        QVERIFY(clickOn(ed->cmdUltimo));
        QCOMPARE(ed->lblPosizione->text(), QStringLiteral("13"));
        typeAmount("520");
        seams.messages.clear();
        QVERIFY(clickOn(ed->btnSalva));
        QCOMPARE(texts(seams),
                 QStringList({question("520,00", "50,00", 1, "15/01/2025"), kChanged}));
    }

    // The card's own stored version is no reference: a bill of 200,00 moved a year on and
    // corrected to 50,00 is judged by the other bills of its series (50,00 each), never by the
    // 200,00 it replaces, which lies exactly a year before.
    void aRewrittenCardIsNotJudgedByItsOldSelf() {
        TempProgramFolder folder;
        SeamDoubles seams;
        writeCards(folder.path(), {light("15/10/2024", "50,00"), light("15/11/2024", "50,00"),
                                   light("15/12/2024", "50,00"), light("15/01/2025", "200,00")});
        QVERIFY(clickOn(ed->cmdUltimo));
        QCOMPARE(ed->lblPosizione->text(), QStringLiteral("4"));
        ed->txtDataSca->setText(QStringLiteral("15/01/2026"));
        typeAmount("50");
        seams.messages.clear();
        QVERIFY(clickOn(ed->btnSalva));
        QCOMPARE(texts(seams), QStringList{kChanged});
    }

    // A read of the archive that fails before the save is told, with the choice to go on (No
    // by default): neither question is skipped in silence.
    void aFailedReadIsTold_data() {
        QTest::addColumn<bool>("goOn");
        QTest::newRow("No") << false;
        QTest::newRow("Sì") << true;
    }
    void aFailedReadIsTold() {
        QFETCH(bool, goOn);
        TempProgramFolder folder;
        SeamDoubles seams;
        seams.confirmAnswers = {goOn};
        writeCards(folder.path(), aYearOfLight());
        fillEditor(ed, light("15/01/2026", "5000"));
        Archive::setReadHook([](qint64) { return false; });
        QVERIFY(clickOn(ed->btnSalva));
        Archive::setReadHook({});
        QVERIFY(!seams.messages.isEmpty());
        QCOMPARE(int(seams.messages.first().kind), int(seams::MessageKind::Confirmation));
        QVERIFY2(seams.messages.first().text.startsWith(
                     QStringLiteral("Attenzione: non è stato possibile leggere l'archivio")),
                 qPrintable(seams.messages.first().text));
        QVERIFY2(seams.messages.first().text.contains(QStringLiteral("Bollette.pro")),
                 qPrintable(seams.messages.first().text));
        QCOMPARE(texts(seams).mid(1), goOn ? QStringList{kInserted} : QStringList{});
        QCOMPARE(ed->lblPosizione->text(), goOn ? QStringLiteral("13") : QString());
    }

    // At the real question a reflex Enter answers No, and the amount is offered whole, so that
    // the correction typed next replaces the slip instead of joining it ("1234,008").
    void enterAtTheQuestionKeepsTheCardBackWithTheAmountSelected() {
        TempProgramFolder folder;
        SeamDoubles seams;
        seams::setMessageHook({}); // the program's own message box
        writeCards(folder.path(), aYearOfLight());
        const QByteArray before = folder.read(QStringLiteral("Bollette.pro"));
        fillEditor(ed, light("15/01/2026", "0,00"));
        typeAmount("1234");
        ed->txtNote->setFocus();
        QString asked;
        bool noByDefault = false;
        QTimer answer;
        answer.setInterval(20);
        connect(&answer, &QTimer::timeout, this, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || !box->isVisible() || !box->windowHandle())
                return;
            answer.stop();
            asked = box->text();
            noByDefault = box->defaultButton() &&
                          box->defaultButton() == box->button(QMessageBox::No);
            QTest::keyClick(box->windowHandle(), Qt::Key_Return);
        });
        answer.start();
        QVERIFY(clickOn(ed->btnSalva));
        answer.stop();
        QCOMPARE(asked, question("1234,00", "50,00", 1, "15/01/2025"));
        QVERIFY(noByDefault);
        QCOMPARE(folder.read(QStringLiteral("Bollette.pro")), before);
        // The editor's focus: a desktop without a window manager activates no window again.
        QCOMPARE(ed->focusWidget(), static_cast<QWidget *>(ed->txtImporto));
        QCOMPARE(ed->txtImporto->selectedText(), QStringLiteral("1234,00"));
        QVERIFY(ed->highlightOf(ed->txtImporto)->isVisible());
    }

    // Two earlier bills are no series yet: nothing to compare with, nothing asked.
    void twoEarlierBillsNeverAsk() {
        TempProgramFolder folder;
        SeamDoubles seams;
        writeCards(folder.path(), {light("15/01/2026", "50,00"), light("15/02/2026", "50,00")});
        fillEditor(ed, light("15/03/2026", "0,00"));
        typeAmount("5000");
        QVERIFY(clickOn(ed->btnSalva));
        QCOMPARE(texts(seams), QStringList{kInserted});
    }
};

QTEST_MAIN(TestEditorUnusual)
#include "tst_editor_unusual.moc"
