/*
 * Builds the webcam window and runs it: frames from the camera source go to the preview, a click
 * copies the preview into the captured picture, and that picture is saved to disk or handed to the
 * opener through picture(). The camera is not started until its button is clicked. Frames arrive
 * on the window's own thread, so the picture boxes need no lock.
 */
#include "media/TfrmWebCam.h"

#include "media/CameraSource.h"
#include "media/MediaArtwork.h"
#include "media/MediaWidgets.h"
#include "media/Photo.h"
#include "ui/PhotoSaveDialog.h"
#include "ui/PictureBox.h"
#include "ui/ScreenFrame.h"
#include "ui/Seams.h"

#include <QPushButton>

namespace {

const QSize kClient(807, 405);
const QSize kPicture(366, 274);
const QColor kSlateBlue(0x6a, 0x5a, 0xcd);

const QString kSaveFailed = QStringLiteral(
    "Attenzione: non è stato possibile salvare la foto su disco.\n\r\n\r"
    "Controllare che la cartella scelta sia scrivibile e che il nome del file termini con "
    "\".jpg\". La foto catturata è rimasta nella finestra.");

QImage placeholder(const QString &resource) {
    // Drawn at one pixel per unit whatever the screen's scale; a missing resource stays a null
    // image.
    return mediaart::render(resource, kPicture).convertToFormat(QImage::Format_RGB32);
}

// A light panel with the picture inset, as the preview and the captured photo are shown.
PictureBox *framedPicture(QWidget *parent, const QString &panel, const QString &image, QPoint at,
                          QWidget **panelOut) {
    // The panel leaves 8 units around the picture: 8 + 366 + 8 = 382 and 8 + 274 + 8 = 290, so the
    // sizes must change together.
    auto *pan = new ShapeRect(parent, panel, QRect(at, QSize(382, 290)), QColor(0xee, 0xf1, 0xf8),
                              QColor(), QColor(0x4b, 0x45, 0x8c));
    auto *img = new PictureBox(pan, image);
    img->setGeometry(8, 8, kPicture.width(), kPicture.height());
    img->setScaling(PictureBox::Scaling::Fit);
    *panelOut = pan;
    return img;
}

} // namespace

using mediawidgets::button;

TfrmWebCam::TfrmWebCam(QWidget *owner) : QDialog(owner) {
    Q_INIT_RESOURCE(cartuvia);
    setObjectName(QStringLiteral("frmWebCam"));
    setWindowTitle(QStringLiteral(" Cattura foto con webcam"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(kClient);

    auto *back = new GradientBackground(this, kSlateBlue, Qt::white);
    back->setGeometry(QRect(QPoint(0, 0), kClient));

    imgCamera = framedPicture(back, QStringLiteral("panCamera"), QStringLiteral("imgCamera"),
                              QPoint(12, 12), &panCamera);
    imgTarget = framedPicture(back, QStringLiteral("panTarget"), QStringLiteral("imgTarget"),
                              QPoint(413, 12), &panTarget);
    imgBianco = new PictureBox(back, QStringLiteral("imgBianco"));
    imgBianco->setGeometry(QRect(QPoint(0, 0), kPicture));
    imgBianco->hide();

    imgBianco->setArtwork([] { return placeholder(mediaart::kWebcam); });
    imgCamera->setArtwork([] { return placeholder(mediaart::kWebcam); });
    imgTarget->setArtwork([] { return placeholder(mediaart::kFotocamera); });

    imgCamera->setAccessibleName(QStringLiteral("Immagine della webcam"));
    imgTarget->setAccessibleName(QStringLiteral("Foto catturata"));

    btnAccendi = button(back, QStringLiteral("btnAccendi"), QStringLiteral("Accendi webcam"),
                        QRect(12, 314, 187, 32));
    btnSpegni = button(back, QStringLiteral("btnSpegni"), QStringLiteral("Spegni webcam"),
                       QRect(207, 314, 187, 32));
    btnCattura = button(back, QStringLiteral("btnCattura"), QStringLiteral("Cattura foto"),
                        QRect(413, 314, 187, 32));
    btnSalvaFotogramma = button(back, QStringLiteral("btnSalvaFotogramma"),
                                QStringLiteral("Salva foto su disco"), QRect(608, 314, 187, 32));
    btnImportaFoto = button(back, QStringLiteral("btnImportaFoto"),
                            QStringLiteral("Importa foto in scheda"), QRect(413, 358, 187, 32));
    btnClose = button(back, QStringLiteral("btnClose"), QStringLiteral("Annulla"),
                      QRect(608, 358, 187, 32));

    // A child of the window, so Qt deletes it with the window. An installed factory may supply
    // another source.
    camCamera = CameraSource::create(this);
    camCamera->setObjectName(QStringLiteral("camCamera"));

    connect(btnAccendi, &QPushButton::clicked, this, &TfrmWebCam::btnAccendiClick);
    connect(btnSpegni, &QPushButton::clicked, this, &TfrmWebCam::btnSpegniClick);
    connect(btnCattura, &QPushButton::clicked, this, &TfrmWebCam::btnCatturaClick);
    connect(btnSalvaFotogramma, &QPushButton::clicked, this, &TfrmWebCam::btnSalvaFotogrammaClick);
    connect(btnImportaFoto, &QPushButton::clicked, this, &TfrmWebCam::btnImportaFotoClick);
    connect(btnClose, &QPushButton::clicked, this, &TfrmWebCam::btnCloseClick);
    // Source and window share a thread, so the slot runs directly inside the emit, and the capture
    // thread waits until the preview has the frame.
    connect(camCamera, &CameraSource::frameReady, this, &TfrmWebCam::camCameraFrameReady);
}

TfrmWebCam::~TfrmWebCam() {
    // Covers a window destroyed without being closed: frames must stop before the base class
    // deletes the picture boxes they are shown in.
    camCamera->stop();
}

void TfrmWebCam::btnAccendiClick() {
    camCamera->start();
}

void TfrmWebCam::btnSpegniClick() {
    // Nothing resets the preview here, so the last frame stays and can still be captured.
    camCamera->stop();
}

void TfrmWebCam::camCameraFrameReady(const QImage &frame) {
    imgCamera->setImage(frame);
}

// Takes the picture the preview holds, not a fresh frame from the camera; an earlier capture is
// replaced.
void TfrmWebCam::btnCatturaClick() {
    imgTarget->setImage(imgCamera->image());
}

// An empty path ends the save without a message. saveFile() also refuses a null picture, which
// gives the same warning as a failed write.
void TfrmWebCam::btnSalvaFotogrammaClick() {
    const QString path = photodialog::askJpegPath(this);
    if (path.isEmpty())
        return;
    // A frame that cannot be written stays in the window, so the user can try elsewhere.
    if (!photo::saveFile(path, imgTarget->image()))
        seams::warning(this, kSaveFailed);
}

// Still valid after the window closes, as long as the window object exists.
QImage TfrmWebCam::picture() const {
    return imgTarget->image();
}

void TfrmWebCam::btnImportaFotoClick() {
    camCamera->stop();
    accept();
}

void TfrmWebCam::btnCloseClick() {
    camCamera->stop();
    reject();
}

void TfrmWebCam::done(int result) {
    // Every way out (the buttons, Esc) leaves the camera off.
    camCamera->stop();
    // Comes last because the base hides the window and ends exec(): the camera is stopped before
    // the opener regains control.
    QDialog::done(result);
}
