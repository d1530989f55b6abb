/*
 * Sets up the frame, place and background of small windows and makes their ready-wired banner,
 * link pictures and close button. The functions keep no state of their own. The pictures and the
 * button belong to the Qt parent they are given, so a caller may ignore the returned pointer.
 */
#include "ui/DialogFrame.h"

#include "base/Artwork.h"
#include "ui/LinkLabel.h"
#include "ui/PictureBox.h"
#include "ui/ScreenFrame.h"

#include <QDialog>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

void setFixedFrame(QWidget *window, QSize client) {
    // setWindowFlags() replaces every flag, so the window type has to be passed again. It also
    // hides a window that is already visible, so this belongs before show().
    const Qt::WindowFlags type = window->windowType() == Qt::Dialog ? Qt::Dialog : Qt::Window;
    window->setWindowFlags(type | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::MSWindowsFixedSizeDialogHint);
    window->setFixedSize(client);
}

void centreWindow(QWidget *window, bool centreOnOwner) {
    QRect area;
    // The parent may be a control inside a window; its top-level window has the frame to centre
    // on.
    QWidget *owner = window->parentWidget() ? window->parentWidget()->window() : nullptr;
    if (centreOnOwner && owner && owner->isVisible())
        area = owner->frameGeometry();
    else if (QScreen *s = window->screen())
        area = s->availableGeometry();
    if (area.isEmpty())
        return;
    const QSize outer = window->frameGeometry().size();
    // move() places the outer frame, hence the outer size: a 400 x 300 frame on an area centred at
    // (959, 539) goes to (759, 389).
    window->move(area.center() - QPoint(outer.width() / 2, outer.height() / 2));
}

GradientBackground *fillWithGradient(QWidget *window, QColor top, QColor bottom) {
    auto *bg = new GradientBackground(window, top, bottom);
    auto *layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(bg);
    return bg;
}

PictureBox *whiteBanner(QWidget *parent, QRect band, QRect picture) {
    // Siblings stack in the order they are made, so the band comes first and the picture lies on
    // it.
    new ShapeRect(parent, QStringLiteral("shpLogo"), band, Qt::white);
    auto *img = new PictureBox(parent, QStringLiteral("imgLogo"));
    img->setGeometry(picture);
    // The size is captured by value because the drawing runs later, when this function has
    // returned.
    img->setArtwork([size = picture.size()](qreal ratio) {
        return artwork::render(QStringLiteral(":/app/banner.svg"), size, {}, true, Qt::transparent,
                               ratio);
    });
    img->setAccessibleName(
        QStringLiteral("Cartuvia - Bollette e ricevute sempre a portata di mano"));
    return img;
}

PictureBox *linkPicture(QWidget *parent, const QString &name, QRect geometry,
                        const QString &resource, LinkLabel *link) {
    auto *img = new PictureBox(parent, name);
    img->setGeometry(geometry);
    img->setSvg(resource);
    img->setClickable(true);
    img->setAccessibleName(link->text());
    link->follow(img);
    return img;
}

QPushButton *closeButton(QDialog *dialog, QWidget *parent, QRect geometry) {
    auto *b = new QPushButton(QStringLiteral("Chiudi"), parent);
    b->setObjectName(QStringLiteral("btnChiudi"));
    b->setGeometry(geometry);
    // Otherwise Enter pressed in another control of the dialog could press this button.
    b->setAutoDefault(false);
    QObject::connect(b, &QPushButton::clicked, dialog, &QDialog::accept);
    return b;
}
