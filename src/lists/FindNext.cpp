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

    // The key is the typed text with A-Z folded to a-z: "ROSSI" and then "Rossi" are the same
    // key, so the second press goes on from the selected line.
    const QString key = text::lowerAscii(findText);
    int found = -1;
    if (key != m_last) {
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
    m_last = key;
    return found >= 0 ? Result{Found, found} : Result{NotFound, selected};
}
