#pragma once
#include <QColor>
#include <QRect>
#include <QSize>
#include <QString>

class GradientBackground;
class LinkLabel;
class PictureBox;
class QDialog;
class QPushButton;
class QWidget;

// Fixed single border with no border icons (no close, minimise or maximise box) and a fixed
// client area, as the program's small windows have.
void setFixedFrame(QWidget *window, QSize client);
// Moves a window to the centre of the screen it is on, or of its owner when centreOnOwner is
// set and it has one.
void centreWindow(QWidget *window, bool centreOnOwner = false);

// A vertical gradient filling the whole window; controls go on it.
GradientBackground *fillWithGradient(QWidget *window, QColor top, QColor bottom);
// The product banner (imgLogo) inside a white band.
PictureBox *whiteBanner(QWidget *parent, QRect band, QRect picture);
// A picture that acts as part of a link (same actions, hand cursor).
PictureBox *linkPicture(QWidget *parent, const QString &name, QRect geometry,
                        const QString &resource, LinkLabel *link);
// The "Chiudi" button (btnChiudi) that closes a dialog.
QPushButton *closeButton(QDialog *dialog, QWidget *parent, QRect geometry);
