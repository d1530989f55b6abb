/*
 * Replaces what a test cannot leave to a person or to the real program folder, and supplies cards
 * and independent readers of output files. SeamDoubles catches messages, dialogs and shell opens
 * through hooks, while TempProgramFolder points the program at a temporary directory; both undo
 * this when destroyed. Cards start from sampleCard and reach an archive through writeCards. The
 * last helpers run outside tools or handle whole files.
 */
#include "TestSupport.h"

#include "archive/Archive.h"
#include "archive/ProgramFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

SeamDoubles::SeamDoubles()
{
    // The hooks capture this, so the object must stay in place until its destructor resets them.
    seams::setMessageHook([this](seams::MessageKind kind, const QString &text) {
        messages.append({kind, text});
        // Only confirmations use up the queue; other kinds are recorded and leave the answers in
        // order.
        if (kind == seams::MessageKind::Confirmation && !confirmAnswers.isEmpty())
            return confirmAnswers.takeFirst();
        return true;
    });
    seams::setFileDialogHook([this](const seams::FileDialogRequest &r) {
        fileDialogRequests.append(r);
        return fileDialogAnswers.isEmpty() ? QString() : fileDialogAnswers.takeFirst();
    });
    seams::setShellOpenHook([this](const QString &t) {
        shellOpened.append(t);
        return shellOpenWorks;
    });
    seams::setModalHook([this](QDialog *d) {
        modalClasses.append(QString::fromLatin1(d->metaObject()->className()));
        if (onModal)
            return onModal(d);
        // Without a callback the dialog counts as rejected at once, so no test waits for a person.
        return int(QDialog::Rejected);
    });
}

SeamDoubles::~SeamDoubles() { seams::resetAll(); }

TempProgramFolder::TempProgramFolder()
{
    QVERIFY(m_dir.isValid());
    programfolder::setPath(m_dir.path());
}

TempProgramFolder::~TempProgramFolder() { programfolder::setPath(QString()); }

QString TempProgramFolder::path() const { return m_dir.path() + u'/'; }

QByteArray TempProgramFolder::read(const QString &name) const
{
    QFile f(file(name));
    // A file that cannot be opened reads like an empty one; a test that must tell them apart has
    // to check existence itself.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

void TempProgramFolder::write(const QString &name, const QByteArray &bytes) const
{
    QFile f(file(name));
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

TScheda sampleCard(int n)
{
    TScheda c;
    c[Field::Conto] = QStringLiteral("1234567%1").arg(n);
    c[Field::Importo] = QStringLiteral("%1,50").arg(10 + n);
    c[Field::Intestatario] = QStringLiteral("Enel Energia S.p.A.");
    c[Field::Causale] = QStringLiteral("Bolletta luce n. %1").arg(n);
    c[Field::Esecutore] = QStringLiteral("Mario Rossi");
    c[Field::TipoBolletta] = QStringLiteral("Luce");
    // The month stays one digit from 1 to 9, so the date is valid for any n from 0 up: 1 gives
    // 15/02/2026, 8 gives 15/09/2026 and 9 gives 15/01/2026.
    c[Field::DataSca] = QStringLiteral("15/0%1/2026").arg(1 + n % 9);
    c[Field::Preavviso] = QStringLiteral("10");
    c[Field::Pagato] = kPaidNo;
    return c;
}

void writeCards(const QString &folder, const QList<TScheda> &cards)
{
    Archive a(folder);
    QVERIFY2(a.open(), qPrintable(a.errorString()));
    // Stops at the first card refused; those appended before it stay in the archive.
    for (const TScheda &c : cards)
        QVERIFY2(a.append(c).has_value(), qPrintable(a.errorString()));
}

QString identify(const QString &path)
{
    QProcess p;
    p.start(QStringLiteral("identify"),
            {QStringLiteral("-format"), QStringLiteral("%m %wx%h"), path});
    // The message is returned as the result, so a comparison with the expected format and size
    // fails and shows the cause.
    if (!p.waitForStarted())
        return QStringLiteral("identify (ImageMagick) is not installed: run scripts/deps");
    p.waitForFinished();
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

TScheda cardWith(const QList<QPair<Field, QString>> &fields) {
    TScheda c = sampleCard(1);
    for (const auto &[field, text] : fields)
        c[field] = text;
    return c;
}

QString libreOfficeCsv(const QString &file) {
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty()) {
        // qFail records the failure but does not leave the function, hence the return after each
        // one.
        QTest::qFail("LibreOffice (soffice) is not installed: run scripts/deps", __FILE__,
                     __LINE__);
        return {};
    }
    QTemporaryDir out;
    // A profile of its own keeps the conversion apart from the user's settings and from a
    // LibreOffice already running.
    QTemporaryDir profile;
    QProcess p;
    p.start(soffice, {"-env:UserInstallation=" + QUrl::fromLocalFile(profile.path()).toString(),
                      "--headless", "--convert-to", "csv:Text - txt - csv (StarCalc):44,34,76",
                      "--outdir", out.path(), file});
    if (!p.waitForFinished(120000) || p.exitCode() != 0) {
        QTest::qFail(qPrintable("soffice failed: " + p.readAllStandardError()), __FILE__, __LINE__);
        return {};
    }
    // The output takes the input's name with only the last suffix replaced: conti.2024.ods becomes
    // conti.2024.csv.
    QFile csv(out.path() + "/" + QFileInfo(file).completeBaseName() + ".csv");
    if (!csv.open(QIODevice::ReadOnly)) {
        QTest::qFail("LibreOffice wrote no CSV", __FILE__, __LINE__);
        return {};
    }
    return QString::fromUtf8(csv.readAll());
}

namespace testfiles {

void writeFile(const QString &path, const QByteArray &bytes) {
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    QCOMPARE(f.write(bytes), bytes.size());
}

QByteArray readFile(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace testfiles
