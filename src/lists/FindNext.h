#pragma once
#include <QString>
#include <functional>

// Find-next over the lines of a list ("Trova"): pressing again with the same key walks forward
// through the matching lines and wraps to the top; a new key starts again from line 0.
//
// The last search text is the piece a window keeps between presses. The lists keep one per
// window (clear() when shown); the payment statement keeps one static FindNext shared by all
// its windows, so its last text survives closing.
//
//   static lists::FindNext finder;            // or a member
//   auto r = finder.next(model->rowCount(), view->currentIndex().row(), txtTrova->text(),
//                        [&](int i) { return model->line(i); });
//   if (r.outcome == lists::FindNext::EmptyList) seams::warning(...kEmptyListMessage...);
//   else view->setCurrentIndex(model->index(r.row));   // r.row is the line to select
class FindNext {
public:
    enum Outcome { EmptyList, Found, NotFound };
    struct Result {
        Outcome outcome;
        int row; // the line to select (the old selection, or 0 when none, if nothing matched)
    };

    // selected < 0 means no line is selected.
    Result next(int count, int selected, const QString &findText,
                const std::function<QString(int)> &lineAt);

    const QString &lastText() const { return m_last; }
    void clear() { m_last.clear(); }

private:
    QString m_last;
};

namespace lists {
// The message of a find-next on an empty list.
inline const QString kEmptyListMessage =
    QStringLiteral("Ricerca non applicabile: la lista non contiene nessuna voce.");
} // namespace lists
