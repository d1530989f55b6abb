#pragma once

class QWidget;

// A window sized for a desktop screen still opens whole on a small one (a laptop, a large
// scale factor): shrunk to the free area of the screen it opens on, and moved inside it, so
// that its buttons are on the screen.
namespace screenfit {

// Call before the window is first shown.
void fit(QWidget *window);

} // namespace screenfit
