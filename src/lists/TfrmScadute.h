#pragma once
#include <QDialog>

// Placeholder until this window is built.
class TfrmScadute : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmScadute(QWidget *owner = nullptr);
};
