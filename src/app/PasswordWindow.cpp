/*
 * Makes the styled parts of a password window and reads the stored password for it. The builders
 * give each widget its place, and those that take a name set it as the object name; the parent
 * owns the widgets and deletes them. readStoredPassword() needs the label made by memory(),
 * through which it passes the enciphered and then the plain text.
 */
#include "app/PasswordWindow.h"

#include "app/Crypt.h"
#include "app/PasswordStore.h"
#include "archive/Text.h"
#include "ui/DialogFrame.h"
#include "ui/PictureBox.h"
#include "ui/ScreenFrame.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace passwordwindow {

GradientBackground *background(QWidget *window) {
    return fillWithGradient(window, QColor(0x46, 0x82, 0xB4), Qt::white);
}

PictureBox *banner(QWidget *parent, QRect geometry) {
    // The second rectangle lies 8 pixels inside the first on each side: 100 x 60 gives 84 x 44.
    return whiteBanner(parent, geometry, geometry.adjusted(8, 8, -8, -8));
}

QLabel *label(QWidget *parent, const QString &name, const QString &text, QRect geometry) {
    auto *l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setGeometry(geometry);
    QFont f(QStringLiteral("Verdana"));
    f.setPointSize(11);
    f.setBold(true);
    l->setFont(f);
    l->setStyleSheet(QStringLiteral("color: #1d3f66;"));
    return l;
}

ShapeRect *highlight(QWidget *parent, const QString &name, QRect geometry) {
    return new ShapeRect(parent, name, geometry, QColor(0xFF, 0xFF, 0x00));
}

QLineEdit *box(QWidget *parent, const QString &name, QRect geometry) {
    auto *e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setGeometry(geometry);
    e->setEchoMode(QLineEdit::Password);
    QFont f(QStringLiteral("Verdana"));
    f.setPointSize(14);
    f.setBold(true);
    e->setFont(f);
    e->setContextMenuPolicy(Qt::NoContextMenu); // no copying the typed password out
    return e;
}

QPushButton *button(QWidget *parent, const QString &name, const QString &text, QRect geometry) {
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setGeometry(geometry);
    // Enter on a button that has the focus presses it, like Space; the window is no dialog,
    // so no other button becomes the default one.
    b->setAutoDefault(true);
    return b;
}

QLabel *memory(QWidget *parent) {
    auto *l = new QLabel(QStringLiteral("lblMemory"), parent);
    l->setObjectName(QStringLiteral("lblMemory"));
    l->hide();
    return l;
}

// Gives nothing when the store cannot be read or holds a bad digit pair. A missing file or entry
// gives an empty text instead, since the empty text deciphers to itself.
std::optional<QString> readStoredPassword(QLabel *lblMemory) {
    const std::optional<QString> value = passwordstore::readValue();
    if (!value)
        return std::nullopt;
    lblMemory->setText(*value);
    const std::optional<QString> plain = Crypt::Decrypt(lblMemory->text());
    if (!plain) {
        lblMemory->clear();
        return std::nullopt;
    }
    lblMemory->setText(*plain);
    // Trimmed like the result of passwordstore::normalise(), so blanks at the ends cannot make two
    // equal passwords differ.
    const QString stored = text::trim(lblMemory->text());
    // The label is emptied here and on a failed decipher, so it does not keep the text after the
    // call.
    lblMemory->clear();
    return stored;
}

} // namespace passwordwindow
