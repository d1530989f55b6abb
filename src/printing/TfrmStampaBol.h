#pragma once
#include <QDialog>
#include "ui/PictureBox.h"

// Placeholder until this window is built.
class TfrmStampaBol : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmStampaBol(QWidget *owner = nullptr);
    PictureBox *imgLogo;
};
