#pragma once
#include <QWidget>

// Placeholder until this window is built.
class TfrmPassword : public QWidget
{
    Q_OBJECT
public:
    explicit TfrmPassword(QWidget *owner = nullptr);
};
