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
#include "ui/Tools.h"
#include "app/WindowSet.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QCoreApplication>
#include <QIcon>
#include <QLocale>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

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

    addToolRow(panel);

    resize(1016, 713);
    setWindowState(Qt::WindowMaximized);
    setAcceptDrops(true);
}

void TfrmAvvio::addToolRow(QWidget *panel) {
    // The free strip between the large buttons (ending at 587) and the web address (from 628),
    // as wide as the web address; the tools share it evenly.
    const QRect strip(17, 594, 961, 30);
    const auto &all = tools::all();
    if (all.empty())
        return;
    const int gap = 8;
    const int count = int(all.size());
    const int width = std::min(240, (strip.width() - gap * (count - 1)) / count);
    int x = strip.left() + (strip.width() - (width * count + gap * (count - 1))) / 2;
    for (const tools::Tool &tool : all) {
        auto *b = new QToolButton(panel);
        b->setObjectName(tool.name);
        b->setText(tool.label);
        b->setToolTip(tool.hint);
        b->setAccessibleName(tool.label);
        b->setAccessibleDescription(tool.hint);
        // A vector icon: drawn afresh for each screen scale, so it stays sharp.
        b->setIcon(QIcon(tool.artwork));
        b->setIconSize(QSize(22, 22));
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        b->setFocusPolicy(Qt::StrongFocus);
        b->setCursor(Qt::PointingHandCursor);
        b->setAutoRaise(false);
        b->setStyleSheet(QStringLiteral(
            "QToolButton { color: #1b4677; background: #ffffff; border: 1px solid #9db6d0;"
            " border-radius: 5px; padding: 1px 6px; font-family: 'DejaVu Sans'; font-size: 9pt; }"
            "QToolButton:hover { background: #eaf1f8; border-color: #2f6fb3; }"
            "QToolButton:pressed { background: #d3e2f1; }"
            "QToolButton:focus { border: 2px solid #1b4677; background: #eaf1f8; }"));
        b->setGeometry(x, strip.top(), width, strip.height());
        const QString name = tool.name;
        connect(b, &QToolButton::clicked, this, [this, name] { tools::open(name, this); });
        toolButtons << b;
        x += width + gap;
    }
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
    TfrmImporta::acceptDrag(e);
}

void TfrmAvvio::dropEvent(QDropEvent *e) {
    TfrmImporta::takeDrop(this, e);
}

void TfrmAvvio::closeEvent(QCloseEvent *e) {
    e->accept();
    QCoreApplication::exit(0);
}
