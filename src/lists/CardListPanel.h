#pragma once
#include "lists/CardListModel.h"
#include "lists/FindNext.h"
#include "ui/PictureBox.h"

#include <QColor>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QWidget>
#include <functional>

class ShapeRect;

// The result panel shared by the due list, the overdue list and the search: banner, find box
// and "Trova", the card lines (QListView over CardListModel), "Chiudi" and "Stampa". The
// windows connect its controls to their own handlers and call the operations below.
class CardListPanel : public QWidget {
    Q_OBJECT
public:
    CardListPanel(QWidget *parent, const QString &name, const QString &bannerResource);

    // Puts sorted entries into the list, sets the item width 1600 and leaves no line selected.
    void fill(std::vector<lists::ListEntry> entries);
    void clearList();
    int selectedRow() const;

    // Find-next with txtTrova's text over the list; on an empty list the warning is shown.
    void findNext();
    void clearLastSearch() { m_finder.clear(); }
    const FindNext &finder() const { return m_finder; }

    // The list printout with this title: every line in list order, printed at once.
    void printList(const QString &title);

    // Reads the selected line's own card and shows it in the editor; false when no line is
    // selected or the card cannot be read.
    bool openSelectedInEditor();

    PictureBox *imgLogo;
    QLabel *lblRigo01, *lblRigo02, *lblRigo03;
    ShapeRect *shpLente;
    PictureBox *imgLente;
    QLineEdit *txtTrova;
    QPushButton *btnTrova;
    QListView *lstRecords;
    QPushButton *btnChiudi, *btnStampa;
    CardListModel *model;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    FindNext m_finder;
};

namespace listui {
// Loads the program's artwork resources (once) and returns a picture from them.
QImage artwork(const QString &resource);
QFont verdana(int pointSize, bool bold = false);
QPushButton *button(QWidget *parent, const QString &name, const QString &text, QRect geometry);
QLabel *label(QWidget *parent, const QString &name, const QString &text, QRect geometry,
              QColor color = Qt::black, int pointSize = 9, bool bold = false);
// The list box of card lines: single selection, uniform rows, read-only, over a fresh model
// (returned through model) owned by the list.
QListView *cardListView(QWidget *parent, QRect geometry, CardListModel *&model);
// The crimson of the list windows' hint lines ("Per richiamare i dati...").
inline const QColor kHintColor{0xDC, 0x14, 0x3C};
// The light panel colour behind the controls.
void fillBackground(QWidget *w);
// The dialog frame of the list windows: fixed client size, no system buttons, a black-to-white
// gradient and a centred panel (returned) of the given size. The tools' windows (import,
// expected bills) take the steel blue of the program's other dialogs as the gradient's top.
inline const QColor kToolFrameTop{0x46, 0x82, 0xB4};
QWidget *frameDialog(QWidget *dialog, QSize client, QSize panel, QColor top = Qt::black);
} // namespace listui
