#pragma once
#include <QPushButton>
#include <QRect>
#include <QString>

// Widget pieces shared by the webcam and attached-files windows (window code only).
namespace mediawidgets {

// A push button at its designed place; Enter never presses it by default.
inline QPushButton *button(QWidget *parent, const QString &name, const QString &caption,
                           QRect geometry) {
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setGeometry(geometry);
    b->setAutoDefault(false);
    return b;
}

} // namespace mediawidgets
