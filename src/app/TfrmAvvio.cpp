#include "app/TfrmAvvio.h"

#include "BuildConfig.h"
#include "app/Artwork.h"
#include "app/HelpPages.h"
#include "app/TfrmGuida.h"
#include "app/TfrmInfo.h"
#include "app/TfrmSplash.h"
#include "editor/TfrmBolletta.h"
#include "import/TfrmImporta.h"
#include "summary/TfrmMenuRiepCosti.h"
#include "ui/PictureBox.h"
#include "ui/ScreenFrame.h"
#include "ui/Seams.h"
#include "ui/TMisc.h"
#include "ui/WindowSet.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QTimer>
#include <QCoreApplication>
#include <QLocale>
#include <QVBoxLayout>

TfrmAvvio::TfrmAvvio(QWidget *owner) : QWidget(owner) {
    setObjectName(QStringLiteral("frmAvvio"));
    setWindowTitle(QStringLiteral(" Cartuvia"));
    // Process-wide formats: decimal comma and dd/mm/yyyy dates.
    QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy));

    m_host =
        new CentredPanelHost(this, QColor::fromRgb(0x67, 0x92, 0xB7), Qt::white, QSize(995, 692));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_host);
    QWidget *panel = m_host->panel();
    new ShapeRect(panel, QStringLiteral("shpSfondo"), QRect(0, 0, 995, 692), Qt::white);

    const QMap<QString, QString> words{
        {QStringLiteral("WEB"), QStringLiteral(CARTUVIA_WEB_ADDRESS)}};
    auto picture = [&](const char *name, QRect geometry, const char *resource, bool clickable) {
        auto *p = new PictureBox(panel, QString::fromLatin1(name));
        p->setGeometry(geometry);
        p->setArtwork([resource, size = geometry.size(), words] {
            return artwork::render(QString::fromLatin1(resource), size, words);
        });
        p->setClickable(clickable);
        return p;
    };
    imgInfo = picture("imgInfo", QRect(14, 14, 30, 30), ":/app/info.svg", true);
    imgGuida = picture("imgGuida", QRect(952, 16, 29, 28), ":/app/guida.svg", true);
    imgCopyright = picture("imgCopyright", QRect(16, 660, 23, 22), ":/app/copyright.svg", true);
    imgEsci = picture("imgEsci", QRect(960, 662, 17, 18), ":/app/esci.svg", true);
    imgSito = picture("imgSito", QRect(17, 628, 961, 22), ":/app/sito.svg", true);
    imgBolletta = picture("imgBolletta", QRect(74, 162, 368, 368), ":/app/bolletta.svg", true);
    btnBolletta = picture("btnBolletta", QRect(50, 538, 417, 49), ":/app/btnBolletta.svg", true);
    imgRiepilogo = picture("imgRiepilogo", QRect(550, 162, 368, 368), ":/app/riepilogo.svg", true);
    btnRiepilogo =
        picture("btnRiepilogo", QRect(526, 538, 417, 49), ":/app/btnRiepilogo.svg", true);
    imgTitolo = picture("imgTitolo", QRect(166, 28, 741, 54), ":/app/titolo.svg", false);
    imgLogo = picture("imgLogo", QRect(88, 18, 66, 65), ":/icons/app.svg", false);
    imgSottotitolo =
        picture("imgSottotitolo", QRect(17, 96, 961, 22), ":/app/sottotitolo.svg", false);

    connect(imgInfo, &PictureBox::clicked, this, &TfrmAvvio::imgInfoClick);
    connect(imgGuida, &PictureBox::clicked, this, &TfrmAvvio::imgGuidaClick);
    connect(imgCopyright, &PictureBox::clicked, this, &TfrmAvvio::imgCopyrightClick);
    connect(imgEsci, &PictureBox::clicked, this, &TfrmAvvio::imgEsciClick);
    connect(imgSito, &PictureBox::clicked, this, &TfrmAvvio::imgSitoClick);
    connect(imgBolletta, &PictureBox::clicked, this, &TfrmAvvio::imgBollettaClick);
    connect(btnBolletta, &PictureBox::clicked, this, &TfrmAvvio::imgBollettaClick);
    connect(imgRiepilogo, &PictureBox::clicked, this, &TfrmAvvio::imgRiepilogoClick);
    connect(btnRiepilogo, &PictureBox::clicked, this, &TfrmAvvio::imgRiepilogoClick);

    resize(1016, 713);
    setWindowState(Qt::WindowMaximized);
    setAcceptDrops(true);
}

void TfrmAvvio::imgInfoClick() {
    auto *w = new TfrmInfo(this);
    seams::runModal(w);
    delete w;
}

void TfrmAvvio::imgGuidaClick() {
    TfrmGuida::openPage(this, helpMainPage());
}

void TfrmAvvio::imgCopyrightClick() {
    auto *w = new TfrmSplash(this);
    seams::runModal(w);
    delete w;
}

void TfrmAvvio::imgEsciClick() {
    QCoreApplication::exit(0);
}

void TfrmAvvio::imgSitoClick() {
    TMisc::Open(QStringLiteral(CARTUVIA_WEB_ADDRESS));
}

void TfrmAvvio::imgBollettaClick() {
    windowSet().frmBolletta->show();
    hide();
}

void TfrmAvvio::imgRiepilogoClick() {
    windowSet().frmMenuRiepCosti->show();
    hide();
}

void TfrmAvvio::dragEnterEvent(QDragEnterEvent *e) {
    if (!TfrmImporta::invoiceFiles(e->mimeData()).isEmpty())
        e->acceptProposedAction();
}

void TfrmAvvio::dropEvent(QDropEvent *e) {
    const QStringList files = TfrmImporta::invoiceFiles(e->mimeData());
    if (files.isEmpty())
        return;
    e->acceptProposedAction();
    QTimer::singleShot(0, this, [this, files] { TfrmImporta::run(this, files); });
}

void TfrmAvvio::closeEvent(QCloseEvent *e) {
    e->accept();
    QCoreApplication::exit(0);
}
