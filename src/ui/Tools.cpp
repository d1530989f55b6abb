/*
 * Keeps the process-wide registries through which windows reach tools, other named windows, the
 * drop tool and the card editor without knowing their classes. Start-up code fills them with
 * callbacks, and callers look them up by name or through a single slot. Drops are filtered at once
 * but opened later from the event loop. An empty slot is a normal state: lookups then give -1, an
 * empty list or null.
 */
#include "ui/Tools.h"

#include "ui/CardEditor.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QTimer>
#include <QWidget>
#include <algorithm>

namespace {
// Built at the first call, so that it is ready even for a registration made during static
// initialisation.
std::vector<tools::Tool> &registry() {
    static std::vector<tools::Tool> list;
    return list;
}
struct Window {
    QString name;
    std::function<int(QWidget *)> open;
};
std::vector<Window> &windows() {
    static std::vector<Window> list;
    return list;
}
struct DropTool {
    QString name;
    tools::DropFilter filesOf;
    tools::DropOpen openWith;
};
DropTool &dropTool() {
    static DropTool tool;
    return tool;
}
// Puts item in list, in place of an entry of the same name.
template <typename T> void put(std::vector<T> &list, T item) {
    auto it =
        std::find_if(list.begin(), list.end(), [&](const T &t) { return t.name == item.name; });
    // Replacing in place keeps the entry's position, and with it the order all() gives.
    if (it != list.end())
        *it = std::move(item);
    else
        list.push_back(std::move(item));
}
std::function<CardEditor *(bool make)> g_findEditor;
std::function<void()> g_refresh;
} // namespace

namespace tools {

void add(Tool tool) {
    put(registry(), std::move(tool));
}

// The refresh listener and the card editor's finder are not touched.
void clear() {
    registry().clear();
    windows().clear();
    dropTool() = {};
}

// This is the live list: a later add() or clear() can invalidate references to its entries.
const std::vector<Tool> &all() {
    return registry();
}

// Tools are searched before windows, so a tool wins over a window of the same name. An entry with
// an empty callback is passed over.
int open(const QString &name, QWidget *parent) {
    for (const Tool &t : registry())
        if (t.name == name && t.open)
            return t.open(parent);
    for (const Window &w : windows())
        if (w.name == name && w.open)
            return w.open(parent);
    return -1;
}

void addWindow(const QString &name, std::function<int(QWidget *parent)> open) {
    put(windows(), Window{name, std::move(open)});
}

void setDropTool(const QString &name, DropFilter filesOf, DropOpen openWith) {
    dropTool() = {name, std::move(filesOf), std::move(openWith)};
}

QStringList droppedFiles(const QMimeData *data) {
    return dropTool().filesOf ? dropTool().filesOf(data) : QStringList();
}

void acceptDrag(QDragEnterEvent *e) {
    if (!droppedFiles(e->mimeData()).isEmpty())
        e->acceptProposedAction();
}

void takeDrop(QWidget *owner, QDropEvent *e) {
    const QStringList files = droppedFiles(e->mimeData());
    if (files.isEmpty() || !dropTool().openWith)
        return;
    // The file list is copied into the callback, as the drop's data does not outlive the event.
    // With owner as context, the callback is dropped if owner is destroyed first.
    e->acceptProposedAction();
    // The tool's window opens once the drop is over, so that the source is not kept waiting.
    QTimer::singleShot(0, owner, [owner, files] {
        // Tested again because clear() may have run since the drop.
        if (dropTool().openWith)
            dropTool().openWith(owner, files);
    });
}

bool isPresent(const Tool &tool) {
    return !tool.present || tool.present();
}

void refresh() {
    if (g_refresh)
        g_refresh();
}

void onRefresh(std::function<void()> listener) {
    g_refresh = std::move(listener);
}

} // namespace tools

namespace cardeditor {
// Passes make as true, where existing() passes false; without a finder both give null.
CardEditor *current() {
    return g_findEditor ? g_findEditor(true) : nullptr;
}
CardEditor *existing() {
    return g_findEditor ? g_findEditor(false) : nullptr;
}
// The finder holds a bare pointer and ignores make, so setCurrent(nullptr) must come before the
// editor is deleted. Null empties the slot.
void setCurrent(CardEditor *editor) {
    setMaker(editor ? std::function([editor](bool) { return editor; }) : nullptr);
}
void setMaker(std::function<CardEditor *(bool make)> find) {
    g_findEditor = std::move(find);
}
} // namespace cardeditor
