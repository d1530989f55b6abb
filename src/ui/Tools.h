#pragma once
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class QDragEnterEvent;
class QDropEvent;
class QMimeData;
class QWidget;

// The program's tools beyond the two main screens (calendar export, expected bills, ...): the
// main menu shows them as its row of tools, and other windows open them by name (a right-click
// menu may offer a shortcut to one). The window set registers them at start, so that this
// registry, and every window that uses it, knows no window of a tool.
namespace tools {

struct Tool {
    QString name;    // the object name of its button on the main menu, e.g. "btnAttese"
    QString label;   // the caption under its picture
    QString hint;    // tooltip, and the description a screen reader gives
    QString artwork; // SVG resource of its picture
    // Opens the tool over parent; returns its dialog's result (QDialog::Accepted...).
    std::function<int(QWidget *parent)> open;
    // Whether the row shows the tool now (a tool that is there only while it has work);
    // empty: always.
    std::function<bool()> present = {};
};

void add(Tool tool); // a tool of the same name is replaced
void clear();
const std::vector<Tool> &all(); // in the order they were added: the row's order
// Opens the tool of that name, or the window of that name (see addWindow); -1 when there is
// none.
int open(const QString &name, QWidget *parent);
// Whether the tool is in the row now.
bool isPresent(const Tool &tool);
// Tells the row that a tool's presence may have changed; the row listens with onRefresh().
void refresh();
void onRefresh(std::function<void()> listener); // one listener; empty removes it

// Windows that other windows open by name but that are not in the row (the editor's lists, its
// export, its help page): the window set registers them too, so that the opener knows no
// window of theirs.
void addWindow(const QString &name, std::function<int(QWidget *parent)> open);

// The tool that takes files dropped on any window (the invoice import takes invoices): the
// files of a drop that it takes, and its opening with them. The window set names it.
using DropFilter = std::function<QStringList(const QMimeData *data)>;
using DropOpen = std::function<int(QWidget *parent, const QStringList &files)>;
void setDropTool(const QString &name, DropFilter filesOf, DropOpen openWith);
// The files of a drop that the drop tool takes; empty for none, or when no tool takes drops.
QStringList droppedFiles(const QMimeData *data);
// Accepts a drag that carries such files.
void acceptDrag(QDragEnterEvent *e);
// Takes a drop of such files: the tool opens over owner with them once the drop is over.
void takeDrop(QWidget *owner, QDropEvent *e);

} // namespace tools
