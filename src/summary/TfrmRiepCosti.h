#pragma once
#include <QDialog>

// Placeholder until this window is built.
class TfrmRiepCosti : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmRiepCosti(QWidget *owner = nullptr);
};
