#pragma once
#include <QDialog>
#include "ui/PictureBox.h"

// Placeholder until this window is built.
class TfrmZoom : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmZoom(QWidget *owner = nullptr);
    PictureBox *imgFoto;
};
