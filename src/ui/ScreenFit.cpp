/*
 * Shrinks a window to the free area of its screen, less any known frame, then moves it inside that
 * area if it was given a position.
 */
#include "ui/ScreenFit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>

namespace screenfit {

void fit(QWidget *window) {
    QWidget *owner = window->parentWidget() ? window->parentWidget()->window() : nullptr;
    // A window not yet shown may report another screen than the one it will open on, so a visible
    // owner's screen goes first.
    QScreen *screen = owner && owner->isVisible() ? owner->screen() : window->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect free = screen->availableGeometry();
    // The frame the desktop adds around the window, known once it has been shown once.
    QMargins frame;
    if (window->windowHandle())
        frame = window->windowHandle()->frameMargins();
    const QSize room(free.width() - frame.left() - frame.right(),
                     free.height() - frame.top() - frame.bottom());
    const QSize size(std::min(window->width(), room.width()),
                     std::min(window->height(), room.height()));
    if (size != window->size())
        window->resize(size);
    QRect placed = window->geometry();
    // QRect::right() is left + width - 1, hence the + 1: with a free area 1366 wide from 0, no
    // frame and a window 1000 wide, left may go up to 1365 - 1000 + 1 = 366. The max keeps the
    // upper bound from falling below the lower, which std::clamp does not allow; a window too wide
    // to fit keeps its left edge visible.
    placed.moveLeft(std::clamp(
        placed.left(), free.left() + frame.left(),
        std::max(free.left() + frame.left(), free.right() - frame.right() - placed.width() + 1)));
    placed.moveTop(std::clamp(
        placed.top(), free.top() + frame.top(),
        std::max(free.top() + frame.top(), free.bottom() - frame.bottom() - placed.height() + 1)));
    // Without WA_Moved nobody has placed the window, and a move here would take the choice of
    // place from the window manager.
    if (window->testAttribute(Qt::WA_Moved) && placed.topLeft() != window->pos())
        window->move(placed.topLeft());
}

} // namespace screenfit
