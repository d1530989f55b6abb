#pragma once
#include <QWidget>

// Placeholder until this window is built.
class TfrmMenuRiepCosti : public QWidget
{
    Q_OBJECT
public:
    explicit TfrmMenuRiepCosti(QWidget *owner = nullptr);
};
