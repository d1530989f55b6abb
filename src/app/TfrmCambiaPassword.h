#pragma once
#include <QWidget>

// Placeholder until this window is built.
class TfrmCambiaPassword : public QWidget
{
    Q_OBJECT
public:
    explicit TfrmCambiaPassword(QWidget *owner = nullptr);
};
