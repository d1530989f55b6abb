// Faults met by the bill editor's save: a full disk, a read-only archive or program folder, an
// archive locked by another process. Each gives the archive message and changes nothing on
// disk. The test program starts a copy of itself to hold the lock (see main at the bottom).
#include "ReadOnly.h"
#include "TestSupport.h"

#include "archive/Archive.h"
#include "editor/TfrmBolletta.h"
#include "app/WindowSet.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kAccess = QStringLiteral(
    "Attenzione: il sistema non permette di accedere all'archivio.\n\r\n\r"
    "Accertarsi di possedere i privilegi di scrittura nella cartella di installazione del "
    "programma.");
const QString kInserted = QStringLiteral("La scheda corrente è stata inserita in archivio.");

// Lets files grow only up to limit bytes, as a full disk does: a write beyond stops short.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t limit)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN); // the write fails instead of killing us
        rlimit l = m_old;
        l.rlim_cur = limit;
        ::setrlimit(RLIMIT_FSIZE, &l);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
};

// Child: takes the write lock on the archive the way another copy of the program would, says
// so, and keeps it until its input closes.
int holdLockChild(const char *path)
{
    const int fd = ::open(path, O_RDWR | O_CLOEXEC);
    struct flock fl{};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    if (fd < 0 || ::fcntl(fd, F_SETLKW, &fl) != 0)
        return 2;
    if (::write(STDOUT_FILENO, "locked\n", 7) != 7)
        return 2;
    char c;
    while (::read(STDIN_FILENO, &c, 1) > 0) {
    }
    return 0;
}

} // namespace

class TestFaults : public QObject
{
    Q_OBJECT
    TfrmBolletta *ed = nullptr;

    void fill(const TScheda &c)
    {
        for (int i = 0; i < 18; ++i)
            ed->fieldBox(Field(i))->setText(c.fields[i]);
        ed->chkPagato->setChecked(c[Field::Pagato] == kPaidYes);
    }

    // Saves what the editor shows and checks that the save failed with the archive message,
    // the editor still shows the card and its position, and nothing changed in the folder.
    void saveFails(const TempProgramFolder &folder)
    {
        const QStringList filesBefore = QDir(folder.path()).entryList(QDir::Files);
        const QByteArray before = folder.read(QLatin1String(Archive::kFileName));
        const QString position = ed->lblPosizione->text();
        const QString conto = ed->txtConto->text();
        SeamDoubles seams;
        ed->btnSalvaClick();
        QCOMPARE(seams.messages.size(), 1);
        QCOMPARE(seams.lastKind(), seams::MessageKind::Error);
        QCOMPARE(seams.lastMessage(), kAccess);
        QCOMPARE(ed->lblPosizione->text(), position);
        QCOMPARE(ed->txtConto->text(), conto);
        QCOMPARE(folder.read(QLatin1String(Archive::kFileName)), before);
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files), filesBefore);
    }

private slots:
    void init()
    {
        createWindowSet();
        ed = windowSet().frmBolletta;
        ed->show();
    }
    void cleanup()
    {
        Archive::setLockTimeout(Archive::kDefaultLockTimeout);
        destroyWindowSet();
    }

    void diskFullWhileSaving_data()
    {
        QTest::addColumn<bool>("stored"); // rewrite a stored card, or append a new one
        QTest::newRow("new card") << false;
        QTest::newRow("stored card") << true;
    }
    void diskFullWhileSaving()
    {
        QFETCH(bool, stored);
        TempProgramFolder folder;
        writeCards(folder.path(), {sampleCard(1), sampleCard(2)});
        if (stored)
            ed->cmdPrimoClick();
        fill(sampleCard(5));
        // A new card finds room for a third of its record; a rewrite finds no room for its
        // journal (the record itself is rewritten in place and needs no new room).
        const FileSizeLimit full(stored ? 1000 : 2 * kRecordSize + 900);
        saveFails(folder);
    }

    void readOnly_data()
    {
        QTest::addColumn<bool>("folderReadOnly"); // else the archive file
        QTest::addColumn<bool>("stored");
        QTest::newRow("archive, new card") << false << false;
        QTest::newRow("archive, stored card") << false << true;
        QTest::newRow("folder without archive, new card") << true << false;
    }
    void readOnly()
    {
        QFETCH(bool, folderReadOnly);
        QFETCH(bool, stored);
        TempProgramFolder folder;
        if (!folderReadOnly)
            writeCards(folder.path(), {sampleCard(1)});
        if (stored)
            ed->cmdPrimoClick();
        fill(sampleCard(3));
        const ReadOnly guard(folderReadOnly ? folder.path()
                                            : folder.file(QLatin1String(Archive::kFileName)));
        if (!guard.ok())
            QFAIL(qPrintable(guard.why()));
        saveFails(folder);
        QCOMPARE(QFileInfo::exists(folder.file(QLatin1String(Archive::kFileName))), !folderReadOnly);
    }

    void archiveLockedByAnotherProcess()
    {
        TempProgramFolder folder;
        writeCards(folder.path(), {sampleCard(1)});
        QProcess holder;
        holder.start(QCoreApplication::applicationFilePath(),
                     {QStringLiteral("--hold-lock"), folder.file(QLatin1String(Archive::kFileName))});
        QVERIFY(holder.waitForStarted());
        QVERIFY(holder.waitForReadyRead());
        QCOMPARE(holder.readLine(), QByteArray("locked\n"));

        Archive::setLockTimeout(300);
        fill(sampleCard(2));
        saveFails(folder); // waits for the lock a moment, then gives up: no freeze

        holder.closeWriteChannel(); // the other program lets go
        QVERIFY(holder.waitForFinished());
        QCOMPARE(holder.exitCode(), 0);
        SeamDoubles seams;
        ed->btnSalvaClick();
        QCOMPARE(seams.lastMessage(), kInserted);
        QCOMPARE(ed->lblPosizione->text(), QStringLiteral("2"));
    }
};

int main(int argc, char *argv[])
{
    if (argc == 3 && std::strcmp(argv[1], "--hold-lock") == 0)
        return holdLockChild(argv[2]);
    QApplication app(argc, argv);
    TestFaults test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_faults.moc"
