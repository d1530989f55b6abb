#include "app/TfrmAvvio.h"

#include "BuildConfig.h"
#include "base/Artwork.h"
#include "app/HelpPages.h"
#include "app/TfrmGuida.h"
#include "app/TfrmInfo.h"
#include "app/TfrmSplash.h"
#include "app/WindowSet.h"
#include "ui/PictureBox.h"
#include "ui/ScreenFrame.h"
#include "ui/Seams.h"
#include "ui/TMisc.h"
#include "ui/Tools.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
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
    // Created before the pictures: siblings made later lie on top, so the white ground stays
    // behind them.
    new ShapeRect(panel, QStringLiteral("shpSfondo"), QRect(0, 0, 995, 692), Qt::white);

    const QMap<QString, QString> words{
        {QStringLiteral("WEB"), QStringLiteral(CARTUVIA_WEB_ADDRESS)}};
    // The inner lambda copies the size and the words because it can run after the constructor has
    // returned. The resource is kept as a bare pointer, so callers must pass text that lives on,
    // as string literals do.
    auto picture = [&](const char *name, QRect geometry, const char *resource, bool clickable) {
        auto *p = new PictureBox(panel, QString::fromLatin1(name));
        p->setGeometry(geometry);
        p->setArtwork([resource, size = geometry.size(), words](qreal ratio) {
            return artwork::render(QString::fromLatin1(resource), size, words, false,
                                   Qt::transparent, ratio);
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

    // Names for a screen reader: the words a picture shows, or what pressing it does.
    const QString bills = QStringLiteral("Registrazione ricevute bollette");
    const QString summary = QStringLiteral("Riepilogo importi versati");
    const struct {
        PictureBox *picture;
        QString name, description;
    } names[] = {
        {imgInfo, QStringLiteral("Informazioni"), QStringLiteral("Informazioni su Cartuvia.")},
        {imgGuida, QStringLiteral("Guida"), QStringLiteral("Guida all'utilizzo del software.")},
        {imgCopyright, QStringLiteral("Copyright"),
         QStringLiteral("Il programma e il suo autore.")},
        {imgEsci, QStringLiteral("Esci"), QStringLiteral("Chiude il programma.")},
        {imgSito, QStringLiteral("Sito web %1").arg(QStringLiteral(CARTUVIA_WEB_ADDRESS)),
         QStringLiteral("Aggiornamenti e informazioni sul sito del programma.")},
        {imgBolletta, bills,
         QStringLiteral("Apre la registrazione delle ricevute delle bollette.")},
        {btnBolletta, bills,
         QStringLiteral("Apre la registrazione delle ricevute delle bollette.")},
        {imgRiepilogo, summary, QStringLiteral("Apre il riepilogo degli importi versati.")},
        {btnRiepilogo, summary, QStringLiteral("Apre il riepilogo degli importi versati.")},
        {imgTitolo, QStringLiteral("Cartuvia"), QString()},
        {imgLogo, QStringLiteral("Logo di Cartuvia"), QString()},
        {imgSottotitolo,
         QStringLiteral("Il software per archiviare bollette di ogni genere, con la foto delle "
                        "ricevute di pagamento scattata direttamente dalla webcam"),
         QString()},
    };
    for (const auto &n : names) {
        n.picture->setAccessibleName(n.name);
        n.picture->setAccessibleDescription(n.description);
    }

    connect(imgInfo, &PictureBox::clicked, this, &TfrmAvvio::imgInfoClick);
    connect(imgGuida, &PictureBox::clicked, this, &TfrmAvvio::imgGuidaClick);
    connect(imgCopyright, &PictureBox::clicked, this, &TfrmAvvio::imgCopyrightClick);
    connect(imgEsci, &PictureBox::clicked, this, &TfrmAvvio::imgEsciClick);
    connect(imgSito, &PictureBox::clicked, this, &TfrmAvvio::imgSitoClick);
    connect(imgBolletta, &PictureBox::clicked, this, &TfrmAvvio::imgBollettaClick);
    connect(btnBolletta, &PictureBox::clicked, this, &TfrmAvvio::imgBollettaClick);
    connect(imgRiepilogo, &PictureBox::clicked, this, &TfrmAvvio::imgRiepilogoClick);
    connect(btnRiepilogo, &PictureBox::clicked, this, &TfrmAvvio::imgRiepilogoClick);

    // Fills toolButtons, so it must come before the tab order, which reads that list.
    addToolRow(panel);

    // Tab goes through the two work screens first, then the tools, then the strip and the
    // corner pictures, the way the eye reads the menu.
    QList<QWidget *> order = {imgBolletta, btnBolletta, imgRiepilogo, btnRiepilogo};
    for (QToolButton *b : toolButtons)
        order << b;
    order << imgSito << imgInfo << imgGuida << imgCopyright << imgEsci;
    // Links neighbours in pairs: with two tools the list holds 11 widgets and takes 10 calls. The
    // bound i + 1 < size keeps order[i + 1] inside the list.
    for (int i = 0; i + 1 < order.size(); ++i)
        setTabOrder(order[i], order[i + 1]);

    resize(1016, 713);
    setWindowState(Qt::WindowMaximized);
    setAcceptDrops(true);
}

// Makes a button for every registered tool, even one that has no work now; layOutToolRow decides
// which are seen. With an empty registry no refresh callback is registered either.
void TfrmAvvio::addToolRow(QWidget *panel) {
    const auto &all = tools::all();
    if (all.empty())
        return;
    for (const tools::Tool &tool : all) {
        auto *b = new QToolButton(panel);
        // The object name is the key by which layOutToolRow finds the button's tool again, so it
        // must stay equal to tool.name.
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
        // The handler keeps its own copy of the name and so does not depend on the loop's
        // reference when the button is pressed later.
        const QString name = tool.name;
        connect(b, &QToolButton::clicked, this, [this, name] { tools::open(name, this); });
        toolButtons << b;
    }
    layOutToolRow();
    tools::onRefresh([this] { layOutToolRow(); });
}

// Works in three passes: match each button to its tool and show or hide it, add up the widths
// wanted, then place the shown buttons from left to right. It can be repeated freely, since it
// starts from the size hints and not from the current geometry.
void TfrmAvvio::layOutToolRow() {
    // The free strip between the large buttons (ending at 587) and the web address (from 628),
    // as wide as the web address. Each tool is as wide as its caption needs, and what is left is
    // shared evenly; a row too long for the strip is narrowed evenly (the captions are elided).
    const QRect strip(17, 594, 961, 30);
    const int gap = 8;
    // A tool that is there only while it has work (the conflict copies) leaves the row's room
    // to the others while it has none.
    QList<QToolButton *> shown;
    const auto &all = tools::all();
    for (QToolButton *b : std::as_const(toolButtons)) {
        const auto it = std::find_if(all.begin(), all.end(), [&](const tools::Tool &t) {
            return t.name == b->objectName();
        });
        const bool present = it != all.end() && tools::isPresent(*it);
        b->setVisible(present);
        if (present)
            shown << b;
    }
    const int count = int(shown.size());
    // Nothing to place, and the divisions by count below need at least one button.
    if (count == 0)
        return;
    int needed = gap * (count - 1);
    for (QToolButton *b : std::as_const(shown))
        needed += b->sizeHint().width();
    const int room = strip.width() - needed; // negative: too long for the strip
    int x = strip.left();
    // Four captions of 150 need 624 pixels with their gaps, so room is 337: each share is 84 and
    // the remainder 1 goes to the first, giving 235, 234, 234, 234, or 961 with the gaps. Four of
    // 240 need 984, so room is -23: the division gives -5 with remainder -3, the first three lose
    // 6 and the last 5, and the row again fills 961.
    for (int i = 0; i < count; ++i) {
        QToolButton *b = shown[i];
        // Spread the remainder over the first buttons so the row ends exactly at the strip's end.
        const int share = room / count + (i < std::abs(room % count) ? (room < 0 ? -1 : 1) : 0);
        // However long the row, a button keeps its 22 pixel icon plus 16, so at least 38. When
        // this floor applies, the row can run past the strip's right end.
        const int width = std::max(b->iconSize().width() + 16, b->sizeHint().width() + share);
        b->setGeometry(x, strip.top(), width, strip.height());
        x += width + gap;
    }
}

// The window is a child of the menu, so without the delete each press would leave one more behind
// until the menu itself went.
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
    windowSet().show(Screen::Editor);
}

void TfrmAvvio::imgRiepilogoClick() {
    windowSet().show(Screen::SummaryCriteria);
}

// Qt delivers a drop only if the drag was accepted first, so this handler and dropEvent must agree
// on what they take.
void TfrmAvvio::dragEnterEvent(QDragEnterEvent *e) {
    tools::acceptDrag(e);
}

void TfrmAvvio::dropEvent(QDropEvent *e) {
    tools::takeDrop(this, e);
}

// Lays the row out again because a tool may have gained or lost its work while the menu was
// hidden. focusWidget() is null until a child has been given the focus, so a later show leaves the
// keyboard where it was.
void TfrmAvvio::showEvent(QShowEvent *e) {
    QWidget::showEvent(e);
    layOutToolRow();
    // The keyboard starts on the first work screen's picture, or where it was left.
    if (!focusWidget())
        imgBolletta->setFocus(Qt::TabFocusReason);
}

// Closing the menu ends the event loop, and so the program, even while other windows are open.
void TfrmAvvio::closeEvent(QCloseEvent *e) {
    e->accept();
    QCoreApplication::exit(0);
}
