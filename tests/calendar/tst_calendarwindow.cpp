// The calendar file from the due-list windows: a right click on the card lines opens the
// list's menu, whose "Esporta nel calendario..." writes the file the command-line tool writes.
#include "CliRun.h"
#include "Click.h"
#include "TestSupport.h"
#include "lists/TfrmScadute.h"
#include "lists/TfrmSospesi.h"
#include "lists/CardListPanel.h"
#include "app/WindowSet.h"

#include <QMenu>
#include <QRegularExpression>
#include <QtTest>
#include <memory>

namespace {

const QDate kToday(2024, 6, 15);

QList<TScheda> cards() {
    return {cardWith({{Field::TipoBolletta, "Luce"},
                      {Field::DataSca, "20/06/2024"},
                      {Field::Preavviso, "10"}}),
            cardWith({{Field::TipoBolletta, "Acqua"},
                      {Field::DataSca, "01/06/2024"},
                      {Field::Preavviso, "0"}}),
            cardWith({{Field::TipoBolletta, "Gas"},
                      {Field::DataSca, "01/05/2024"},
                      {Field::Pagato, kPaidYes}}),
            cardWith({{Field::TipoBolletta, "Tari"},
                      {Field::DataSca, "01/12/2024"},
                      {Field::Preavviso, "5"}})};
}

std::unique_ptr<DeadlineListDialog> openList(const QString &which) {
    std::unique_ptr<DeadlineListDialog> w;
    if (which == "due")
        w = std::make_unique<TfrmSospesi>();
    else
        w = std::make_unique<TfrmScadute>();
    w->show();
    return w;
}

// Right click on the list, then a click on the menu's entry, both through the windows.
bool chooseCalendarEntry(DeadlineListDialog *w) {
    QWidget *list = w->panContainer->lstRecords->viewport();
    if (!clickOn(list, QPoint(40, 10), Qt::RightButton))
        return false;
    if (!QTest::qWaitFor([&] { return w->mnuLista->isVisible(); }, 2000)) {
        QTest::qFail("the right click opened no menu", __FILE__, __LINE__);
        return false;
    }
    return clickOn(w->mnuLista, w->mnuLista->actionGeometry(w->actCalendario).center());
}

// The file without its time stamps, which differ from one writing to the next.
QByteArray withoutStamps(QByteArray ics) {
    return QString::fromUtf8(ics)
        .remove(QRegularExpression(QStringLiteral("DTSTAMP:[0-9TZ]+\r\n")))
        .toUtf8();
}

} // namespace

class TestCalendarWindow : public QObject {
    Q_OBJECT

    QTemporaryDir m_config;
    QString m_documents;

private slots:
    // The user's documents folder as the desktop names it (here a folder of the test's own).
    void initTestCase() {
        m_documents = m_config.filePath(QStringLiteral("Documenti"));
        QVERIFY(QDir().mkpath(m_documents));
        QFile dirs(m_config.filePath(QStringLiteral("user-dirs.dirs")));
        QVERIFY(dirs.open(QIODevice::WriteOnly));
        dirs.write("XDG_DOCUMENTS_DIR=\"" + m_documents.toUtf8() + "\"\n");
        dirs.close();
        qputenv("XDG_CONFIG_HOME", m_config.path().toUtf8());
        QCOMPARE(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation), m_documents);
    }

    void init() {
        createWindowSet();
        DeadlineListDialog::setToday(kToday);
    }
    void cleanup() {
        destroyWindowSet();
        DeadlineListDialog::setToday({});
    }

    void windows_data() {
        QTest::addColumn<QString>("which");
        QTest::addColumn<bool>("withSeries");
        QTest::addColumn<QString>("done");
        const QString three = QStringLiteral("Le scadenze di 3 bollette non pagate sono state "
                                             "esportate nel calendario, nel file:");
        const QString andExpected = QStringLiteral("Le scadenze di 3 bollette non pagate e 1 "
                                                   "bolletta attesa sono state esportate nel "
                                                   "calendario, nel file:");
        QTest::newRow("due list") << "due" << false << three;
        QTest::newRow("overdue list") << "overdue" << false << three;
        QTest::newRow("due list, a series") << "due" << true << andExpected;
        QTest::newRow("overdue list, a series") << "overdue" << true << andExpected;
    }

    // Both lists write every unpaid card's due date, not only the lines they show, in the
    // same file as cartuvia-cli calendar; the save dialog starts in the user's documents, the
    // question that follows names the file written and opens it or not.
    void windows() {
        QFETCH(QString, which);
        QFETCH(bool, withSeries);
        QFETCH(QString, done);
        TempProgramFolder folder;
        QList<TScheda> archive = cards();
        if (withSeries) {
            // Paid water bills every two months: the next one is expected on 16/07/2024.
            for (const char *due : {"15/01/2024", "14/03/2024", "16/05/2024"})
                archive << cardWith({{Field::Intestatario, "Acea Ato 2"},
                                     {Field::TipoBolletta, "Acqua"},
                                     {Field::DataSca, due},
                                     {Field::Pagato, kPaidYes}});
        }
        writeCards(folder.path(), archive);
        SeamDoubles seams;
        const QString chosen = folder.file("calendario/mie scadenze.ics");
        QVERIFY(QDir().mkpath(folder.file("calendario")));
        seams.fileDialogAnswers << chosen;
        seams.confirmAnswers << true;

        auto w = openList(which);
        const QRect listBefore = w->panContainer->lstRecords->geometry();
        QVERIFY(chooseCalendarEntry(w.get()));

        QCOMPARE(seams.fileDialogRequests.size(), 1);
        const seams::FileDialogRequest &r = seams.fileDialogRequests.first();
        QVERIFY(r.save);
        QCOMPARE(r.fileName, QStringLiteral("Scadenze.ics"));
        QCOMPARE(r.folder, m_documents);
        QCOMPARE(r.defaultSuffix, QStringLiteral("ics"));

        QCOMPARE(seams.messages.size(), 1);
        QCOMPARE(seams.lastKind(), seams::MessageKind::Confirmation);
        QCOMPARE(seams.lastMessage(),
                 done + QStringLiteral("\r\n") + chosen +
                     QStringLiteral("\r\n\r\nSi vuole aprire il file con il programma del "
                                    "calendario?"));
        QCOMPARE(seams.shellOpened, QStringList{'"' + chosen + '"'});

        QFile written(chosen);
        QVERIFY(written.open(QIODevice::ReadOnly));
        const QByteArray fromWindow = written.readAll();
        const CliRun cli = runCli({"--folder", folder.path(), "calendar", "--out",
                                   folder.file("cli.ics"), "--today", "15/06/2024"});
        QCOMPARE(cli.status, 0);
        QCOMPARE(withoutStamps(fromWindow), withoutStamps(folder.read("cli.ics")));
        QVERIFY(fromWindow.contains("UID:cartuvia-scheda-4@cartuvia"));
        QVERIFY(!fromWindow.contains("UID:cartuvia-scheda-3@cartuvia")); // paid
        QCOMPARE(fromWindow.contains("SUMMARY:Attesa: bolletta Acqua - Acea Ato 2\r\n"),
                 withSeries);

        // The menu is no part of the window's layout and the list kept its place and lines.
        QCOMPARE(w->panContainer->lstRecords->geometry(), listBefore);
        QCOMPARE(w->panContainer->model->rowCount(), which == "due" ? 2 : 1);
    }

    // Cancelling the save dialog writes nothing and says nothing; answering No to the
    // question leaves the file written and unopened.
    void cancelAndNo() {
        TempProgramFolder folder;
        writeCards(folder.path(), cards());
        SeamDoubles seams;
        seams.fileDialogAnswers << QString() << folder.file("Scadenze.ics");
        seams.confirmAnswers << false;
        auto w = openList("due");

        QVERIFY(chooseCalendarEntry(w.get()));
        QVERIFY(seams.messages.isEmpty());
        QVERIFY(!QFile::exists(folder.file("Scadenze.ics")));

        QVERIFY(chooseCalendarEntry(w.get()));
        QVERIFY(QFile::exists(folder.file("Scadenze.ics")));
        QCOMPARE(seams.messages.size(), 1);
        QVERIFY(seams.shellOpened.isEmpty());
    }

    // With no program for calendar files, "Sì" tells so, and where the file is.
    void noProgramToOpenIt() {
        TempProgramFolder folder;
        writeCards(folder.path(), cards());
        SeamDoubles seams;
        seams.shellOpenWorks = false;
        const QString chosen = folder.file("Scadenze.ics");
        seams.fileDialogAnswers << chosen;
        seams.confirmAnswers << true;
        auto w = openList("due");

        QVERIFY(chooseCalendarEntry(w.get()));
        QCOMPARE(seams.shellOpened, QStringList{'"' + chosen + '"'});
        QCOMPARE(seams.messages.size(), 2);
        QCOMPARE(seams.lastKind(), seams::MessageKind::Warning);
        QVERIFY2(seams.lastMessage().startsWith(
                     QStringLiteral("Attenzione: non \u00e8 stato possibile aprire il file del "
                                    "calendario")),
                 qPrintable(seams.lastMessage()));
        QVERIFY2(seams.lastMessage().contains(chosen), qPrintable(seams.lastMessage()));
        QVERIFY(QFile::exists(chosen));
    }

    // A card whose due date cannot be read is named in a warning; a file that cannot be
    // written gives a warning and no question.
    void unreadableCardAndUnwritableFile() {
        TempProgramFolder folder;
        QList<TScheda> list = cards();
        list << cardWith({{Field::DataSca, "31/02/2024"}});
        writeCards(folder.path(), list);
        SeamDoubles seams;
        seams.fileDialogAnswers << folder.file("Scadenze.ics") << folder.file("manca/Scadenze.ics");
        seams.confirmAnswers << false;
        auto w = openList("overdue");
        seams.messages.clear(); // the list's own warning about the card it could not list

        QVERIFY(chooseCalendarEntry(w.get()));
        QCOMPARE(seams.messages.size(), 2);
        QCOMPARE(seams.messages[0].kind, seams::MessageKind::Warning);
        QVERIFY2(seams.messages[0].text.contains(QStringLiteral("Posizioni delle schede: 5.")),
                 qPrintable(seams.messages[0].text));

        seams.messages.clear();
        QVERIFY(chooseCalendarEntry(w.get()));
        QCOMPARE(seams.messages.size(), 1);
        QCOMPARE(seams.lastKind(), seams::MessageKind::Warning);
        QVERIFY(seams.lastMessage().startsWith(QStringLiteral(
            "Attenzione: il sistema non permette di scrivere il file del calendario.")));
    }
};

QTEST_MAIN(TestCalendarWindow)
#include "tst_calendarwindow.moc"
