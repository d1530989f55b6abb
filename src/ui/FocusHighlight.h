#pragma once
#include <QObject>

class QWidget;

// Shows a highlight rectangle (the yellow eff... rectangles behind the boxes) while its box
// has the keyboard focus, and hides it otherwise. Owned by the box.
class FocusHighlight : public QObject {
    Q_OBJECT
public:
    FocusHighlight(QWidget *box, QWidget *highlight);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_highlight;
};
