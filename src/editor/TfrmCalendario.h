#pragma once
#include <QDialog>
#include <QLabel>

// Placeholder until this window is built.
class TfrmCalendario : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmCalendario(QWidget *owner = nullptr);
    QLabel *lblMemory;
};
