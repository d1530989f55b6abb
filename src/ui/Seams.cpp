/*
 * Shows message boxes, runs dialogs, asks for files and opens documents, each unless a hook is
 * installed to answer instead. The hooks are process-wide variables, tested at the start of each
 * call, so that a hooked call creates no box or dialog of its own and starts no program. The
 * message functions all go through show(), which picks icon, buttons and default from the kind.
 * Opening a local file first asks the desktop whether a program takes its type.
 */
#include "ui/Seams.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace seams {

namespace {
MessageHook g_message;
ModalHook g_modal;
FileDialogHook g_file;
ShellOpenHook g_shell;

const QString kTitle = QStringLiteral("Cartuvia");

// Whether the desktop's file associations name a program for the file's type. Where the
// registry tool is missing (another desktop), the open action is left to decide.
bool hasProgramFor(const QString &path) {
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (tool.isEmpty())
        return true;
    const QString type = QMimeDatabase().mimeTypeForFile(path).name();
    QProcess query;
    query.start(tool, {QStringLiteral("query"), QStringLiteral("default"), type});
    // Blocks the caller for up to five seconds. A query that cannot start or hangs proves nothing
    // about the file type, so the answer is true and the open action is still tried.
    if (!query.waitForFinished(5000)) {
        query.kill();
        query.waitForFinished(1000);
        return true;
    }
    // Only a query that succeeds and prints nothing means that no program is set; a failed one
    // counts as not known.
    return query.exitCode() != 0 || !query.readAllStandardOutput().trimmed().isEmpty();
}

// The result matters for confirmations only; the other kinds return true whichever button closed
// the box. A hook is not told about noByDefault.
bool show(QWidget *parent, MessageKind kind, const QString &text, bool noByDefault = false)
{
    if (g_message)
        return g_message(kind, text);
    QMessageBox box(parent);
    box.setWindowTitle(kTitle);
    box.setText(text);
    switch (kind) {
    case MessageKind::Warning:
        box.setIcon(QMessageBox::Warning);
        break;
    case MessageKind::Error:
        box.setIcon(QMessageBox::Critical);
        break;
    case MessageKind::Information:
        box.setIcon(QMessageBox::Information);
        break;
    // No icon at this point: a plain box stays without one, and a confirmation gets its question
    // mark below.
    case MessageKind::Plain:
    case MessageKind::Confirmation:
        break;
    }
    if (kind == MessageKind::Confirmation) {
        box.setIcon(QMessageBox::Question);
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(noByDefault ? QMessageBox::No : QMessageBox::Yes);
        return box.exec() != QMessageBox::No;
    }
    if (kind == MessageKind::Plain) {
        box.setStandardButtons(QMessageBox::Ok);
    } else {
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        box.setDefaultButton(QMessageBox::Ok);
    }
    box.exec();
    return true;
}
} // namespace

QString kindName(MessageKind kind)
{
    switch (kind) {
    case MessageKind::Warning:
        return QStringLiteral("warning");
    case MessageKind::Error:
        return QStringLiteral("error");
    case MessageKind::Information:
        return QStringLiteral("information");
    case MessageKind::Plain:
        return QStringLiteral("plain");
    case MessageKind::Confirmation:
        return QStringLiteral("confirmation");
    }
    // Reached only with a value outside the enumerators, such as one made by a cast; gives a null
    // string.
    return {};
}

void warning(QWidget *parent, const QString &text) { show(parent, MessageKind::Warning, text); }
void error(QWidget *parent, const QString &text) { show(parent, MessageKind::Error, text); }
void information(QWidget *parent, const QString &text) { show(parent, MessageKind::Information, text); }
void plain(QWidget *parent, const QString &text) { show(parent, MessageKind::Plain, text); }
bool confirm(QWidget *parent, const QString &text) { return show(parent, MessageKind::Confirmation, text); }
bool confirmNoByDefault(QWidget *parent, const QString &text)
{
    return show(parent, MessageKind::Confirmation, text, true);
}
void setMessageHook(MessageHook hook) { g_message = std::move(hook); }

// The dialog stays the caller's: neither path deletes it, so its fields can still be read after
// the return.
int runModal(QDialog *dialog)
{
    if (g_modal)
        return g_modal(dialog);
    return dialog->exec();
}
void setModalHook(ModalHook hook) { g_modal = std::move(hook); }

QString fileDialog(QWidget *parent, const FileDialogRequest &r)
{
    if (g_file)
        return g_file(r);
    QFileDialog dlg(parent, r.title, r.folder, r.filter);
    dlg.setAcceptMode(r.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // folders wins over save. Saving needs AnyFile because the chosen name may not exist yet,
    // while opening accepts existing files only.
    dlg.setFileMode(r.folders ? QFileDialog::Directory
                    : r.save  ? QFileDialog::AnyFile
                              : QFileDialog::ExistingFile);
    if (r.folders)
        dlg.setOption(QFileDialog::ShowDirsOnly);
    if (!r.defaultSuffix.isEmpty())
        dlg.setDefaultSuffix(r.defaultSuffix);
    if (!r.fileName.isEmpty())
        dlg.selectFile(r.fileName);
    // Cancelling and accepting with nothing selected both give the empty result, so callers have
    // one case to test.
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return {};
    return dlg.selectedFiles().constFirst();
}
void setFileDialogHook(FileDialogHook hook) { g_file = std::move(hook); }

// The hook gets the text as the caller passed it, with its quotes still on.
bool shellOpen(const QString &text) {
    if (g_shell)
        return g_shell(text);
    // Quoted texts are local paths (documents, the guide, the export file) or the mail link.
    QString t = text;
    // One pair of quotes is taken off: "/tmp/a.pdf" goes from 12 characters to 10. The size test
    // keeps a lone quote, which both starts and ends the text, from counting as a pair.
    if (t.size() >= 2 && t.startsWith(u'"') && t.endsWith(u'"'))
        t = t.mid(1, t.size() - 2);
    // Anything without a scheme mark is taken as a path; fromLocalFile() keeps characters such as
    // # and % as part of the file name, where parsing as a URL would give them a meaning.
    const QUrl url = (t.contains(QStringLiteral("://")) || t.startsWith(QStringLiteral("mailto:")))
                         ? QUrl(t)
                         : QUrl::fromLocalFile(t);
    // xdg-open starts in the background and reports nothing when no program takes the file:
    // the desktop's registry is asked first, so that a missing program can be told.
    if (url.isLocalFile() && !hasProgramFor(url.toLocalFile()))
        return false;
    return QDesktopServices::openUrl(url);
}
void setShellOpenHook(ShellOpenHook hook) { g_shell = std::move(hook); }

// An empty std::function tests as false, so the calls above go back to the real dialogs and the
// desktop.
void resetAll()
{
    g_message = nullptr;
    g_modal = nullptr;
    g_file = nullptr;
    g_shell = nullptr;
}

} // namespace seams
