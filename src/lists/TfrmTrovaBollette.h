#pragma once
#include <QDialog>
#include <QLabel>

// Placeholder until this window is built.
class TfrmTrovaBollette : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmTrovaBollette(QWidget *owner = nullptr);
    QLabel *lblMemory;
};
