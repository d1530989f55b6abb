#pragma once
#include <QString>
#include <functional>

class QDialog;
class QWidget;

// Every call that would block a test or reach outside the process goes through here. The
// defaults do the real thing; a test installs a hook (see tests/support/SeamDoubles.h).
namespace seams {

// Message boxes. Typed boxes (warning, error, information) have OK and Cancel and their answer
// is not used; a plain box has OK only and no icon; a confirmation has Yes and No, and every
// answer but No counts as yes.
enum class MessageKind { Warning, Error, Information, Plain, Confirmation };
QString kindName(MessageKind kind);

void warning(QWidget *parent, const QString &text);
void error(QWidget *parent, const QString &text);
void information(QWidget *parent, const QString &text);
void plain(QWidget *parent, const QString &text);
bool confirm(QWidget *parent, const QString &text);
// The same with No as the default button, for a question whose Yes changes much (Enter alone
// must not say it).
bool confirmNoByDefault(QWidget *parent, const QString &text);

// The hook gets every message; for a confirmation its answer counts (true = yes).
using MessageHook = std::function<bool(MessageKind kind, const QString &text)>;
void setMessageHook(MessageHook hook);

// Runs a dialog modally (default: exec()). The hook gets the live dialog, may act on it, and
// returns the dialog's result.
using ModalHook = std::function<int(QDialog *dialog)>;
int runModal(QDialog *dialog);
void setModalHook(ModalHook hook);

// File dialogs; an empty result means the user cancelled.
struct FileDialogRequest {
    bool save = false;
    QString title;
    QString folder;
    QString fileName; // proposed name
    QString filter;   // Qt filter string, e.g. "Immagini JPEG (*.jpg)"
    QString defaultSuffix;
    bool folders = false; // a folder is chosen, not a file
};
using FileDialogHook = std::function<QString(const FileDialogRequest &request)>;
QString fileDialog(QWidget *parent, const FileDialogRequest &request);
void setFileDialogHook(FileDialogHook hook);

// The desktop's open action (TMisc::Open goes through here). False when it could not start, or
// when the desktop names no program for a local file's type.
using ShellOpenHook = std::function<bool(const QString &text)>;
bool shellOpen(const QString &text);
void setShellOpenHook(ShellOpenHook hook);

// Removes every hook (tests call it between cases).
void resetAll();

} // namespace seams
