#pragma once
#include <QDialog>
#include "ui/PictureBox.h"

// Placeholder until this window is built.
class TfrmAnteprimaPrev : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmAnteprimaPrev(QWidget *owner = nullptr);
    PictureBox *imgLogo;
};
