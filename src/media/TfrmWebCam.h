#pragma once
#include <QDialog>

// Placeholder until this window is built.
class TfrmWebCam : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmWebCam(QWidget *owner = nullptr);
};
