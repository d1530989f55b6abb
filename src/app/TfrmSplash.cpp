/*
 * Lays out the about dialog once, in its constructor, at fixed pixel positions over a gradient: a
 * picture drawn with the version number in it, a link with its icon, and a close button. Each
 * showing centres the window again. A click on the link hands the address from the build
 * configuration to TMisc::Open.
 */
#include "app/TfrmSplash.h"

#include "BuildConfig.h"
#include "base/Artwork.h"
#include "ui/DialogFrame.h"
#include "ui/LinkLabel.h"
#include "ui/PictureBox.h"
#include "ui/ScreenFrame.h"
#include "ui/TMisc.h"

TfrmSplash::TfrmSplash(QWidget *owner) : QDialog(owner) {
    setObjectName(QStringLiteral("frmSplash"));
    setWindowTitle(QStringLiteral(" Cartuvia - archivio bollette e ricevute"));
    setFixedFrame(this, QSize(661, 467));
    auto *bg = fillWithGradient(this, QColor(0x5E, 0x53, 0x4D), Qt::white);

    imgLogo = new PictureBox(bg, QStringLiteral("imgLogo"));
    imgLogo->setGeometry(18, 14, 625, 380);
    // The size is copied into the callback at this point, so setGeometry has to come first: the
    // picture is rendered for 625 by 380.
    imgLogo->setArtwork([size = imgLogo->size()](qreal ratio) {
        return artwork::render(QStringLiteral(":/app/splash.svg"), size,
                               {{QStringLiteral("VERSION"), QStringLiteral(CARTUVIA_VERSION)}},
                               false, Qt::transparent, ratio);
    });

    lnkWeb = new LinkLabel(bg, QStringLiteral("lnkWeb"), QStringLiteral(CARTUVIA_WEB_ADDRESS));
    lnkWeb->setGeometry(66, 414, 420, 32);
    imgWeb = linkPicture(bg, QStringLiteral("imgWeb"), QRect(18, 410, 40, 40),
                         QStringLiteral(":/app/web.svg"), lnkWeb);
    btnChiudi = closeButton(this, bg, QRect(523, 412, 120, 36));
    connect(lnkWeb, &LinkLabel::clicked, this, &TfrmSplash::lnkWebClick);
}

void TfrmSplash::showEvent(QShowEvent *e) {
    QDialog::showEvent(e);
    centreWindow(this, true);
}

void TfrmSplash::lnkWebClick() {
    lnkWeb->setRestColour();
    TMisc::Open(QStringLiteral(CARTUVIA_WEB_ADDRESS));
}
