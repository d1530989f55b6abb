#pragma once
#include <QDialog>
#include <QImage>

class CameraSource;
class PictureBox;
class QPushButton;
class QWidget;

// Takes the receipt photo with the system's default camera: a live preview on the left, the
// captured frame on the right; the frame can be saved to a file, and "Importa foto in scheda"
// accepts the window, whose opener then takes picture(). Each opening starts with the camera
// off; the camera is stopped on every way out.
class TfrmWebCam : public QDialog {
    Q_OBJECT
public:
    explicit TfrmWebCam(QWidget *owner = nullptr);
    ~TfrmWebCam() override;

    QWidget *panCamera, *panTarget;
    PictureBox *imgCamera; // live preview
    PictureBox *imgTarget; // captured photo
    PictureBox *imgBianco; // hidden webcam placeholder
    QPushButton *btnAccendi, *btnSpegni;
    QPushButton *btnCattura, *btnSalvaFotogramma, *btnImportaFoto, *btnClose;
    CameraSource *camCamera;

    // What the right-hand picture shows: the captured frame, or its placeholder before any.
    QImage picture() const;

public slots:
    void btnAccendiClick();
    void btnSpegniClick();
    void btnCatturaClick();
    void btnSalvaFotogrammaClick();
    void btnImportaFotoClick();
    void btnCloseClick();
    void camCameraFrameReady(const QImage &frame);

    void done(int result) override;
};
