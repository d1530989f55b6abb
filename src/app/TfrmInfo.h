#pragma once
#include <QDialog>

// Placeholder until this window is built.
class TfrmInfo : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmInfo(QWidget *owner = nullptr);
};
