#pragma once
#include "ui/PictureBox.h"

#include <QDialog>

class GradientBackground;

// Shows the editor's photo as large as the screen allows; a click on it closes the window.
class TfrmZoom : public QDialog {
    Q_OBJECT
public:
    explicit TfrmZoom(QWidget *owner = nullptr);

    QWidget *panContainer;
    PictureBox *imgFoto;

protected:
    void showEvent(QShowEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    GradientBackground *m_background;
};
