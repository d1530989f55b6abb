/*
 * Watches a box through an event filter and shows or hides a second widget as the focus comes and
 * goes, passing the events on.
 */
#include "ui/FocusHighlight.h"

#include <QEvent>
#include <QWidget>

FocusHighlight::FocusHighlight(QWidget *box, QWidget *highlight)
    : QObject(box), m_highlight(highlight) {
    m_highlight->hide();
    box->installEventFilter(this);
}

bool FocusHighlight::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::FocusIn)
        m_highlight->show();
    else if (event->type() == QEvent::FocusOut)
        m_highlight->hide();
    return QObject::eventFilter(watched, event);
}
