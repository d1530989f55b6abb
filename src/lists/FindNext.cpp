#include "lists/FindNext.h"

#include "archive/Text.h"

FindNext::Result FindNext::next(int count, int selected, const QString &findText,
                                const std::function<QString(int)> &lineAt) {
    if (count <= 0)
        return {EmptyList, selected};
    if (selected < 0 || selected >= count)
        selected = 0;
    auto matchAt = [&](int i) {
        return !findText.isEmpty() && text::containsFolded(lineAt(i), findText);
    };

    int found = -1;
    if (findText != m_last) {
        for (int i = 0; i < count && found < 0; ++i)
            if (matchAt(i))
                found = i;
    } else {
        for (int step = 1; step <= count && found < 0; ++step) {
            const int i = (selected + step) % count;
            if (matchAt(i))
                found = i;
        }
    }
    m_last = findText;
    return found >= 0 ? Result{Found, found} : Result{NotFound, selected};
}
