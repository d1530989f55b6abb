#include "ui/Tools.h"

#include "ui/CardEditor.h"

#include <algorithm>

namespace {
std::vector<tools::Tool> &registry() {
    static std::vector<tools::Tool> list;
    return list;
}
CardEditor *g_editor = nullptr;
std::function<void()> g_refresh;
} // namespace

namespace tools {

void add(Tool tool) {
    auto &list = registry();
    auto it =
        std::find_if(list.begin(), list.end(), [&](const Tool &t) { return t.name == tool.name; });
    if (it != list.end())
        *it = std::move(tool);
    else
        list.push_back(std::move(tool));
}

void clear() {
    registry().clear();
}

const std::vector<Tool> &all() {
    return registry();
}

int open(const QString &name, QWidget *parent) {
    for (const Tool &t : registry())
        if (t.name == name && t.open)
            return t.open(parent);
    return -1;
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
CardEditor *current() {
    return g_editor;
}
void setCurrent(CardEditor *editor) {
    g_editor = editor;
}
} // namespace cardeditor
