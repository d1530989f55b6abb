#pragma once
#include <QDialog>

// Placeholder until this window is built.
class TfrmSospesi : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmSospesi(QWidget *owner = nullptr);
};
