#pragma once
#include <QDialog>

// Placeholder until this window is built.
class TfrmExpBollette : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmExpBollette(QWidget *owner = nullptr);
};
