#pragma once
#include <QDialog>

// Placeholder until this window is built.
class TfrmSplash : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmSplash(QWidget *owner = nullptr);
};
