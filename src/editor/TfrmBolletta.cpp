#include "editor/TfrmBolletta.h"

#include "app/HelpPages.h"
#include "app/TfrmAvvio.h"
#include "app/TfrmGuida.h"
#include "app/WindowSet.h"
#include "archive/Amount.h"
#include "archive/Archive.h"
#include "archive/DateText.h"
#include "archive/Duplicates.h"
#include "archive/FolderLock.h"
#include "trend/Unusual.h"
#include "archive/ProgramFolder.h"
#include "archive/Text.h"
#include "backup/Changes.h"
#include "editor/CardChecks.h"
#include "editor/EditorArt.h"
#include "editor/TfrmCalendario.h"
#include "import/TfrmImporta.h"
#include "export/TfrmExpBollette.h"
#include "lists/TfrmScadute.h"
#include "lists/TfrmSospesi.h"
#include "lists/TfrmTrovaBollette.h"
#include "media/Photo.h"
#include "media/TfrmAllegaCartella.h"
#include "media/TfrmWebCam.h"
#include "media/TfrmZoom.h"
#include "printing/TfrmAnteprimaPrev.h"
#include "sync/FolderWatch.h"
#include "printing/TfrmStampaBol.h"
#include "ui/KeyAccess.h"
#include "ui/ScreenFrame.h"
#include "ui/Seams.h"

#include <QAction>
#include <QCloseEvent>
#include <QDialog>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

static void initEditorResources() {
    Q_INIT_RESOURCE(cartuvia);
}

namespace {

const QColor kSteelBlue(0x46, 0x82, 0xB4);
const QColor kPanelGrey(0xC8, 0xD6, 0xE3);
const QColor kHintBlue(0x30, 0x30, 0xDD);
const QColor kSandyBrown(0xF4, 0xA4, 0x60);
const QColor kFrameBlue(0xA9, 0xC8, 0xE8);

const QString kArchiveError =
    QStringLiteral("Attenzione: il sistema non permette di accedere all'archivio.\n\r\n\r"
                   "Accertarsi di possedere i privilegi di scrittura nella cartella di "
                   "installazione del programma.");
const QString kArchiveEmpty = QStringLiteral("L'archivio non contiene nessuna scheda.");
const QString kReadyHint = QStringLiteral("Pronto per archiviare una nuova scheda...");
const QString kDateHint = QStringLiteral(
    "Fai clic su questo campo e premi un tasto qualsiasi per importare una data dal calendario.");

struct BoxSpec {
    const char *caption;
    const char *captionName;
    const char *boxName;
    int x, y, w;
    Qt::Alignment align;
};

// The eighteen field boxes in record order.
const BoxSpec kBoxes[18] = {
    {"Conto corrente n.", "lblCampo001", "txtConto", 420, 114, 266, Qt::AlignLeft},
    {"Importo: \u20ac", "lblCampo002", "txtImporto", 700, 114, 122, Qt::AlignRight},
    {"Intestatario C/C:", "lblCampo003", "txtIntestatario", 420, 170, 402, Qt::AlignLeft},
    {"Causale:", "lblCampo004", "txtCausale", 420, 226, 402, Qt::AlignLeft},
    {"Codice contratto:", "lblCampo005", "txtCodContratto", 420, 282, 194, Qt::AlignLeft},
    {"Codice POD / PRD:", "lblCampo006", "txtCodPod", 628, 282, 194, Qt::AlignLeft},
    {"Esecutore:", "lblCampo007", "txtEsecutore", 420, 338, 402, Qt::AlignLeft},
    {"Codice Cliente:", "lblCampo008", "txtCodCliente", 420, 394, 194, Qt::AlignLeft},
    {"Codice migrazione:", "lblCampo009", "txtCodMigrazione", 628, 394, 194, Qt::AlignLeft},
    {"Tipo bolletta (es. luce, gas, acqua ecc.):", "lblCampo010", "txtTipoBolletta", 32, 458, 374,
     Qt::AlignLeft},
    {"Bolletta / Fattura n.", "lblCampo011", "txtFattura", 420, 458, 194, Qt::AlignLeft},
    {"Data emissione:", "lblCampo012", "txtDataFat", 628, 458, 194, Qt::AlignHCenter},
    {"Ufficio e sportello:", "lblCampo013", "txtUfficio", 32, 514, 374, Qt::AlignLeft},
    {"Note:", "lblCampo014", "txtNote", 420, 514, 242, Qt::AlignLeft},
    {"Data scadenza:", "lblCampo015", "txtDataSca", 44, 580, 150, Qt::AlignHCenter},
    {"Giorni preavviso:", "lblCampo018", "txtPreavviso", 236, 580, 116, Qt::AlignHCenter},
    {"Data pagamento:", "lblCampo016", "txtDataPag", 384, 580, 150, Qt::AlignHCenter},
    {"Estremi timbro:", "lblCampo017", "txtTimbro", 594, 580, 216, Qt::AlignLeft},
};

QFont verdana(int pixelSize, bool bold) {
    QFont f(QStringLiteral("Verdana"));
    f.setStyleHint(QFont::SansSerif);
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    return f;
}

std::optional<qint64> positionOf(const QString &label) {
    bool ok = false;
    const qint64 p = text::trim(label).toLongLong(&ok);
    if (!ok || p < 1)
        return std::nullopt;
    return p;
}

// The first card after position `after` that repeats card under the duplicate rule, if any.
std::optional<qint64> storedSince(Archive &archive, const TScheda &card, qint64 after, int year) {
    char mine[kRecordSize];
    card.encode(mine);
    const QByteArray key = duplicates::keyOf(mine, year);
    const auto count = archive.count();
    if (key.isEmpty() || !count)
        return std::nullopt;
    char record[kRecordSize];
    for (qint64 p = after + 1; p <= *count; ++p)
        if (archive.readRecord(p, record) && duplicates::keyOf(record, year) == key)
            return p;
    return std::nullopt;
}

// Opens the archive for one handler (a missing file is created empty), or nothing.
std::unique_ptr<Archive> openArchive() {
    auto a = std::make_unique<Archive>();
    if (!a->open())
        return nullptr;
    return a;
}

} // namespace

TfrmBolletta::TfrmBolletta(QWidget *owner) : QWidget(owner) {
    initEditorResources();
    setObjectName(QStringLiteral("frmBolletta"));
    setWindowTitle(QStringLiteral(" Cartuvia - Registrazione Ricevute Bollette"));
    resize(1016, 713);
    setWindowState(Qt::WindowMaximized);
    buildLayout();

    // The invoice import has no button here, so that no control moves: a shortcut, the
    // background's context menu and invoice files dropped anywhere on the editor open it.
    actImporta = new QAction(QStringLiteral("Importa fatture elettroniche..."), this);
    actImporta->setObjectName(QStringLiteral("actImporta"));
    actImporta->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_I));
    actImporta->setShortcutContext(Qt::WindowShortcut);
    addAction(actImporta);
    setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(actImporta, &QAction::triggered, this, [this] { TfrmImporta::run(this); });
    setAcceptDrops(true);
    installEventFilter(this); // activation moves the highlight with the focus
}

void TfrmBolletta::dragEnterEvent(QDragEnterEvent *e) {
    TfrmImporta::acceptDrag(e);
}

void TfrmBolletta::dropEvent(QDropEvent *e) {
    TfrmImporta::takeDrop(this, e);
}

void TfrmBolletta::buildLayout() {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_host = new CentredPanelHost(this, kSteelBlue, Qt::white, QSize(995, 692));
    m_host->setObjectName(QStringLiteral("panSfondo"));
    layout->addWidget(m_host);
    QWidget *pan = m_host->panel();
    m_hintClearers << m_host << pan;

    auto rect = [&](const char *name, QRect g, QColor fill, QColor bottom = QColor(),
                    QColor pen = QColor()) {
        return new ShapeRect(pan, QString::fromLatin1(name), g, fill, bottom, pen);
    };
    auto picture = [&](const char *name, QRect g, editorart::Drawing draw, bool clickable) {
        auto *p = new PictureBox(pan, QString::fromLatin1(name));
        p->setGeometry(g);
        p->setArtwork(std::move(draw));
        p->setClickable(clickable);
        if (!clickable) {
            p->setMouseTracking(true);
            p->installEventFilter(this);
            m_hintClearers << p;
        }
        return p;
    };

    rect("shpSfondo", QRect(0, 0, 995, 692), kPanelGrey);
    // White areas that group the controls.
    rect("shpTitolo", QRect(12, 12, 704, 59), Qt::white);
    rect("shpFrecce", QRect(721, 16, 258, 51), Qt::white);
    rect("shpCampi", QRect(408, 84, 426, 342), Qt::white);
    rect("shpCampiBasso", QRect(20, 432, 814, 114), Qt::white);
    rect("shpScadenza", QRect(34, 554, 198, 58), Qt::white);
    rect("shpPreavviso", QRect(226, 554, 136, 58), Qt::white);
    rect("shpPagamento", QRect(374, 554, 198, 58), Qt::white);
    rect("shpTimbro", QRect(584, 554, 240, 58), Qt::white);
    rect("shpFoto", QRect(22, 86, 378, 286), kFrameBlue);
    rect("shpPulsanti", QRect(841, 86, 130, 467), QColor(0x9B, 0xBC, 0xDB), Qt::white);
    rect("shpInfo", QRect(16, 642, 962, 32), kHintBlue);

    imgTitolo = picture("imgTitolo", QRect(20, 20, 690, 47),
                        editorart::picture(QStringLiteral("titolo"), QSize(690, 47)), false);
    picture("imgDecorazione", QRect(841, 560, 130, 72),
            editorart::picture(QStringLiteral("decorazione"), QSize(130, 72)), false);

    // Field boxes with their captions and highlights; highlights lie under the boxes.
    for (int i = 0; i < 18; ++i) {
        const BoxSpec &b = kBoxes[i];
        auto *caption = new QLabel(QString::fromUtf8(b.caption), pan);
        caption->setObjectName(QString::fromLatin1(b.captionName));
        caption->setFont(verdana(14, false));
        caption->setGeometry(b.x, b.y - 21, std::max(b.w, 200), 19);
        caption->setAttribute(Qt::WA_TransparentForMouseEvents);

        const QString stem = QString::fromLatin1(b.boxName).mid(3);
        auto *eff = rect("", QRect(b.x - 4, b.y - 4, b.w + 8, 30), QColor(0xFF, 0xF2, 0x00),
                         QColor(0xFF, 0xFF, 0xE8));
        eff->setObjectName(QStringLiteral("eff") + stem);
        eff->hide();

        auto *box = new QLineEdit(pan);
        box->setObjectName(QString::fromLatin1(b.boxName));
        box->setGeometry(b.x, b.y, b.w, 22);
        box->setFont(verdana(14, true));
        box->setAlignment(b.align | Qt::AlignVCenter);
        // The amount box limits typing in filterKey instead: its normalised text ("…,00") may
        // be longer than what is typed, and a maximum length would cut it.
        if (static_cast<Field>(i) != Field::Importo)
            box->setMaxLength(fieldSpec(i).capacity);
        box->installEventFilter(this);
        box->setMouseTracking(true);
        keyaccess::nameByCaption(caption, box);
        m_boxes[i] = box;
        m_highlights.insert(box, eff);
    }
    txtConto = m_boxes[0];
    txtImporto = m_boxes[1];
    txtIntestatario = m_boxes[2];
    txtCausale = m_boxes[3];
    txtCodContratto = m_boxes[4];
    txtCodPod = m_boxes[5];
    txtEsecutore = m_boxes[6];
    txtCodCliente = m_boxes[7];
    txtCodMigrazione = m_boxes[8];
    txtTipoBolletta = m_boxes[9];
    txtFattura = m_boxes[10];
    txtDataFat = m_boxes[11];
    txtUfficio = m_boxes[12];
    txtNote = m_boxes[13];
    txtDataSca = m_boxes[14];
    txtPreavviso = m_boxes[15];
    txtDataPag = m_boxes[16];
    txtTimbro = m_boxes[17];
    txtImporto->setText(QStringLiteral("0,00"));
    txtPreavviso->setText(QStringLiteral("0"));
    txtDataSca->setReadOnly(true);
    txtDataPag->setReadOnly(true);

    // Enter walks through the boxes; the two date boxes open the calendar instead.
    const QList<QLineEdit *> chain = {
        txtConto,   txtImporto,   txtIntestatario, txtCausale,       txtCodContratto,
        txtCodPod,  txtEsecutore, txtCodCliente,   txtCodMigrazione, txtTipoBolletta,
        txtFattura, txtDataFat,   txtUfficio,      txtNote,          txtDataSca};
    for (int i = 0; i + 1 < chain.size(); ++i)
        m_enterNext.insert(chain[i], chain[i + 1]);
    m_enterNext.insert(txtPreavviso, txtDataPag);
    m_enterNext.insert(txtTimbro, txtConto);

    // Paid flag in its own white box.
    rect("shpPagatoBox", QRect(672, 494, 150, 44), Qt::white, QColor(), QColor(0x9B, 0xBC, 0xDB));
    rect("shpPagato", QRect(732, 502, 85, 29), kSandyBrown);
    icoPagato = picture("icoPagato", QRect(678, 498, 52, 36),
                        editorart::picture(QStringLiteral("pagato"), QSize(52, 36)), false);
    chkPagato = new QCheckBox(QStringLiteral("Pagato"), pan);
    chkPagato->setObjectName(QStringLiteral("chkPagato"));
    chkPagato->setGeometry(736, 504, 77, 25);
    chkPagato->setFont(verdana(14, true));

    // Hidden card state.
    const char *hiddenNames[6] = {"lblFile01", "lblFile02", "lblFile03",
                                  "lblDesc01", "lblDesc02", "lblDesc03"};
    QLabel **hidden[6] = {&lblFile01, &lblFile02, &lblFile03, &lblDesc01, &lblDesc02, &lblDesc03};
    for (int i = 0; i < 6; ++i) {
        *hidden[i] = new QLabel(QString::fromLatin1(hiddenNames[i]).mid(3), pan);
        (*hidden[i])->setObjectName(QString::fromLatin1(hiddenNames[i]));
        (*hidden[i])->hide();
    }
    imgBianco = new PictureBox(pan, QStringLiteral("imgBianco"));
    imgBianco->setGeometry(28, 92, 366, 274);
    imgBianco->setArtwork(editorart::placeholder());
    imgBianco->hide();

    // Photo area.
    imgFoto = picture(
        "imgFoto", QRect(28, 92, 366, 274), [this](qreal) { return imgBianco->image(); }, false);
    imgFoto->setScaling(PictureBox::Scaling::Fit);
    // A picture button is named for a screen reader by what it reads or does, and described
    // by its hint.
    auto button = [&](const char *name, QRect g, editorart::Drawing draw, const char *hint,
                      const QString &spoken) {
        auto *p = picture(name, g, std::move(draw), true);
        setHint(p, QString::fromUtf8(hint));
        p->setAccessibleName(spoken);
        p->setToolTip(QString::fromUtf8(hint));
        return p;
    };
    btnZoomFoto = button("btnZoomFoto", QRect(22, 350, 22, 22),
                         editorart::picture(QStringLiteral("zoom"), QSize(22, 22)),
                         "Visualizza la foto nelle sue dimensioni reali.",
                         QStringLiteral("Ingrandisci foto"));
    btnCancFoto = button("btnCancFoto", QRect(378, 350, 22, 22),
                         editorart::picture(QStringLiteral("cancella"), QSize(22, 22)),
                         "Cancella la foto.", QStringLiteral("Cancella foto"));
    btnCaricaFoto = button("btnCaricaFoto", QRect(22, 380, 157, 40),
                           editorart::button(QStringLiteral("Carica foto"), QSize(157, 40)),
                           "Carica una foto esistente.", QStringLiteral("Carica foto"));
    btnAcquisisciFoto = button("btnAcquisisciFoto", QRect(191, 380, 157, 40),
                               editorart::button(QStringLiteral("Acquisisci foto"), QSize(157, 40)),
                               "Acquisisci la foto da WebCam.", QStringLiteral("Acquisisci foto"));
    btnSalvaFoto = button("btnSalvaFoto", QRect(359, 380, 42, 40),
                          editorart::picture(QStringLiteral("dischetto"), QSize(42, 40)),
                          "Salva la foto su disco.", QStringLiteral("Salva foto"));

    delDataSca = button("delDataSca", QRect(202, 580, 22, 22),
                        editorart::picture(QStringLiteral("cancella"), QSize(22, 22)),
                        "Cancella la data.", QStringLiteral("Cancella data scadenza"));
    delDataPag = button("delDataPag", QRect(542, 580, 22, 22),
                        editorart::picture(QStringLiteral("cancella"), QSize(22, 22)),
                        "Cancella la data.", QStringLiteral("Cancella data pagamento"));
    setHint(txtDataSca, kDateHint);
    setHint(txtDataPag, kDateHint);
    setHint(chkPagato,
            QStringLiteral("Contrassegna questa casella per indicare che il pagamento è stato "
                           "effettuato."));

    // Header: arrows and position.
    using editorart::Arrow;
    cmdPrimo = button("cmdPrimo", QRect(730, 26, 37, 39), editorart::arrow(Arrow::First),
                      "Visualizza la prima scheda in archivio.", QStringLiteral("Prima scheda"));
    cmdIndietro =
        button("cmdIndietro", QRect(772, 26, 37, 39), editorart::arrow(Arrow::Previous),
               "Visualizza la scheda precedente in archivio.", QStringLiteral("Scheda precedente"));
    cmdAvanti =
        button("cmdAvanti", QRect(891, 26, 37, 39), editorart::arrow(Arrow::Next),
               "Visualizza la scheda successiva in archivio.", QStringLiteral("Scheda successiva"));
    cmdUltimo = button("cmdUltimo", QRect(933, 26, 37, 39), editorart::arrow(Arrow::Last),
                       "Visualizza l'ultima scheda in archivio.", QStringLiteral("Ultima scheda"));
    lblPosizione = new QLabel(pan);
    lblPosizione->setObjectName(QStringLiteral("lblPosizione"));
    lblPosizione->setGeometry(810, 34, 78, 24);
    lblPosizione->setAlignment(Qt::AlignCenter);
    lblPosizione->setFont(verdana(16, true));

    // Button column.
    struct ColumnButton {
        PictureBox **member;
        const char *name;
        const char *label;
        const char *hint;
    };
    const ColumnButton column[12] = {
        {&btnNuovo, "btnNuovo", "Nuovo",
         "Predispone la schermata per l'inserimento di una nuova scheda."},
        {&btnDuplica, "btnDuplica", "Duplica",
         "Prepara la schermata per la registrazione di una nuova scheda duplicando i dati "
         "correnti."},
        {&btnSalva, "btnSalva", "Salva", "Salva la scheda corrente in archivio."},
        {&btnTrova, "btnTrova", "Trova", "Trova schede in archivio."},
        {&btnAllegati, "btnAllegati", "Allegati", "Allega file alla scheda corrente."},
        {&btnAnteprima, "btnAnteprima", "Anteprima", "Visualizza l'anteprima di stampa."},
        {&btnStampa, "btnStampa", "Stampa", "Stampa la scheda corrente."},
        {&btnScadenze, "btnScadenze", "Scadenze",
         "Visualizza il riepilogo delle bollette in scadenza o scadute e non pagate."},
        {&btnScadute, "btnScadute", "Scadute",
         "Visualizza il riepilogo delle bollette scadute e non pagate."},
        {&btnEsporta, "btnEsporta", "Esporta",
         "Esporta l'archivio in un foglio di Microsoft Excel."},
        {&btnGuida, "btnGuida", "Guida", "Visualizza la pagina della guida sensibile al contesto."},
        {&btnEsci, "btnEsci", "Esci", "Esci da questa schermata di lavoro."},
    };
    for (int i = 0; i < 12; ++i) {
        const ColumnButton &c = column[i];
        *c.member = button(c.name, QRect(851, 96 + 38 * i, 110, 28),
                           editorart::button(QString::fromUtf8(c.label), QSize(110, 28)), c.hint,
                           QString::fromUtf8(c.label));
    }

    // Hint bar.
    panInfo = new QLabel(kReadyHint, pan);
    panInfo->setObjectName(QStringLiteral("panInfo"));
    panInfo->setGeometry(28, 642, 940, 32);
    panInfo->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QFont tahoma(QStringLiteral("Tahoma"));
    tahoma.setStyleHint(QFont::SansSerif);
    tahoma.setPixelSize(16);
    panInfo->setFont(tahoma);
    QPalette pal = panInfo->palette();
    pal.setColor(QPalette::WindowText, Qt::white);
    panInfo->setPalette(pal);
    panInfo->setAttribute(Qt::WA_TransparentForMouseEvents);

    nameForReaders();

    m_host->setMouseTracking(true);
    m_host->installEventFilter(this);
    pan->setMouseTracking(true);
    pan->installEventFilter(this);

    connect(cmdPrimo, &PictureBox::clicked, this, &TfrmBolletta::cmdPrimoClick);
    connect(cmdIndietro, &PictureBox::clicked, this, &TfrmBolletta::cmdIndietroClick);
    connect(cmdAvanti, &PictureBox::clicked, this, &TfrmBolletta::cmdAvantiClick);
    connect(cmdUltimo, &PictureBox::clicked, this, &TfrmBolletta::cmdUltimoClick);
    connect(btnNuovo, &PictureBox::clicked, this, &TfrmBolletta::btnNuovoClick);
    connect(btnDuplica, &PictureBox::clicked, this, &TfrmBolletta::btnDuplicaClick);
    connect(btnSalva, &PictureBox::clicked, this, &TfrmBolletta::btnSalvaClick);
    connect(btnTrova, &PictureBox::clicked, this, &TfrmBolletta::btnTrovaClick);
    connect(btnAllegati, &PictureBox::clicked, this, &TfrmBolletta::btnAllegatiClick);
    connect(btnAnteprima, &PictureBox::clicked, this, &TfrmBolletta::btnAnteprimaClick);
    connect(btnStampa, &PictureBox::clicked, this, &TfrmBolletta::btnStampaClick);
    connect(btnScadenze, &PictureBox::clicked, this, &TfrmBolletta::btnScadenzeClick);
    connect(btnScadute, &PictureBox::clicked, this, &TfrmBolletta::btnScaduteClick);
    connect(btnEsporta, &PictureBox::clicked, this, &TfrmBolletta::btnEsportaClick);
    connect(btnGuida, &PictureBox::clicked, this, &TfrmBolletta::btnGuidaClick);
    connect(btnEsci, &PictureBox::clicked, this, &TfrmBolletta::btnEsciClick);
    connect(btnCaricaFoto, &PictureBox::clicked, this, &TfrmBolletta::btnCaricaFotoClick);
    connect(btnSalvaFoto, &PictureBox::clicked, this, &TfrmBolletta::btnSalvaFotoClick);
    connect(btnCancFoto, &PictureBox::clicked, this, &TfrmBolletta::btnCancFotoClick);
    connect(btnZoomFoto, &PictureBox::clicked, this, &TfrmBolletta::btnZoomFotoClick);
    connect(btnAcquisisciFoto, &PictureBox::clicked, this, &TfrmBolletta::btnAcquisisciFotoClick);
    connect(delDataSca, &PictureBox::clicked, this, &TfrmBolletta::delDataScaClick);
    connect(delDataPag, &PictureBox::clicked, this, &TfrmBolletta::delDataPagClick);

    setTabOrder(txtConto, txtImporto);
}

void TfrmBolletta::nameForReaders() {
    for (auto [box, text] : {std::pair{txtDataSca, kDateHint}, std::pair{txtDataPag, kDateHint}})
        box->setAccessibleDescription(text);
    chkPagato->setAccessibleDescription(m_hints.value(chkPagato));
    imgTitolo->setAccessibleName(QStringLiteral("Registrazione ricevute bollette"));
    imgFoto->setAccessibleName(QStringLiteral("Foto della ricevuta"));
    lblPosizione->setAccessibleDescription(QStringLiteral("Posizione della scheda in archivio"));
    panInfo->setAccessibleDescription(QStringLiteral("Suggerimento"));

    // Tab goes through the boxes in the order Enter walks them, the paid flag, then the
    // buttons: the column from the top, the arrows, the photo's tools and the date erasers.
    QList<QWidget *> order;
    for (QLineEdit *box : m_boxes)
        order << box;
    order << chkPagato << btnNuovo << btnDuplica << btnSalva << btnTrova << btnAllegati
          << btnAnteprima << btnStampa << btnScadenze << btnScadute << btnEsporta << btnGuida
          << btnEsci << cmdPrimo << cmdIndietro << cmdAvanti << cmdUltimo << btnCaricaFoto
          << btnAcquisisciFoto << btnSalvaFoto << btnZoomFoto << btnCancFoto << delDataSca
          << delDataPag;
    for (int i = 0; i + 1 < order.size(); ++i)
        setTabOrder(order[i], order[i + 1]);

    // The common actions have keys, named in their buttons' tooltips.
    const struct {
        QKeySequence key;
        PictureBox *button;
    } keys[] = {
        {QKeySequence(Qt::CTRL | Qt::Key_S), btnSalva},
        {QKeySequence(Qt::CTRL | Qt::Key_N), btnNuovo},
        {QKeySequence(Qt::CTRL | Qt::Key_D), btnDuplica},
        {QKeySequence(Qt::CTRL | Qt::Key_F), btnTrova},
        {QKeySequence(Qt::CTRL | Qt::Key_P), btnStampa},
        {QKeySequence(Qt::Key_PageUp), cmdIndietro},
        {QKeySequence(Qt::Key_PageDown), cmdAvanti},
        {QKeySequence(Qt::CTRL | Qt::Key_Home), cmdPrimo},
        {QKeySequence(Qt::CTRL | Qt::Key_End), cmdUltimo},
    };
    for (const auto &k : keys)
        keyaccess::bind(this, k.key, k.button, m_hints.value(k.button));
}

void TfrmBolletta::setHint(QWidget *control, const QString &hint) {
    m_hints.insert(control, hint);
    control->setMouseTracking(true);
    control->installEventFilter(this);
}

QLineEdit *TfrmBolletta::fieldBox(Field f) const {
    const int i = static_cast<int>(f);
    return (i >= 0 && i < 18) ? m_boxes[i] : nullptr;
}

// ---- Showing, reading and clearing a card -------------------------------------------------

void TfrmBolletta::showCard(const TScheda &card, qint64 position) {
    putFields(card);
    lblPosizione->setText(QString::number(position));
    loadPhotoByPosition();
}

void TfrmBolletta::leave() {
    clearCard();
    if (isVisible())
        btnEsciClick();
}

void TfrmBolletta::startNewCard(const TScheda &card) {
    startCardToComplete(card, Field::Importo);
}

void TfrmBolletta::startCardToComplete(const TScheda &card, Field focus) {
    // A card handed over by a tool of the main menu finds the editor hidden: it takes the
    // menu's place first, as the menu's button does (showing starts on a blank card).
    if (!isVisible()) {
        show();
        if (windowSet().frmAvvio)
            windowSet().frmAvvio->hide();
    }
    putFields(card);
    lblPosizione->clear();
    showPlaceholder();
    QLineEdit *box = fieldBox(focus) ? fieldBox(focus) : txtImporto;
    box->setFocus();
    box->selectAll();
    // The editor is usually behind the window that started the card, and a window that is not
    // active gets no focus events: the highlight is moved with the focus here.
    syncHighlights();
}

void TfrmBolletta::putFields(const TScheda &card) {
    for (int i = 0; i < 18; ++i)
        m_boxes[i]->setText(text::trim(card.fields[i]));
    const QString paid = text::trim(card[Field::Pagato]);
    if (paid == kPaidYes)
        chkPagato->setChecked(true);
    else if (paid == kPaidNo)
        chkPagato->setChecked(false);
    lblFile01->setText(text::trim(card[Field::File01]));
    lblFile02->setText(text::trim(card[Field::File02]));
    lblFile03->setText(text::trim(card[Field::File03]));
    lblDesc01->setText(text::trim(card[Field::Desc01]));
    lblDesc02->setText(text::trim(card[Field::Desc02]));
    lblDesc03->setText(text::trim(card[Field::Desc03]));
}

TScheda TfrmBolletta::cardFromControls() const {
    TScheda c;
    for (int i = 0; i < 18; ++i)
        c.fields[i] = m_boxes[i]->text();
    c[Field::Pagato] = chkPagato->isChecked() ? kPaidYes : kPaidNo;
    c[Field::File01] = lblFile01->text();
    c[Field::File02] = lblFile02->text();
    c[Field::File03] = lblFile03->text();
    c[Field::Desc01] = lblDesc01->text();
    c[Field::Desc02] = lblDesc02->text();
    c[Field::Desc03] = lblDesc03->text();
    return c;
}

void TfrmBolletta::clearCard() {
    for (QLineEdit *box : m_boxes)
        box->clear();
    txtImporto->setText(QStringLiteral("0,00"));
    txtPreavviso->setText(QStringLiteral("0"));
    chkPagato->setChecked(false);
    for (QLabel *l : {lblFile01, lblFile02, lblFile03, lblDesc01, lblDesc02, lblDesc03})
        l->clear();
    showPlaceholder();
    lblPosizione->clear();
    txtConto->setFocus();
}

void TfrmBolletta::showPlaceholder() {
    imgFoto->setImage(imgBianco->image());
}

void TfrmBolletta::loadPhotoByPosition() {
    const auto picture = photo::loadForPosition(lblPosizione->text());
    if (picture)
        imgFoto->setImage(*picture);
    else
        showPlaceholder();
}

bool TfrmBolletta::savePhotoByPosition() {
    return photo::saveForPosition(lblPosizione->text(), imgFoto->image());
}

// ---- Showing and closing the screen -------------------------------------------------------

void TfrmBolletta::showEvent(QShowEvent *e) {
    QWidget::showEvent(e);
    // A screen restored from the task bar keeps its card; only an opening starts afresh.
    if (!e->spontaneous()) {
        clearCard();
        // The box that will take the keys shows its highlight from the start, and the window
        // asks for the keyboard (a desktop without a window manager gives it to no one).
        syncHighlights();
        activateWindow();
    }
}

void TfrmBolletta::closeEvent(QCloseEvent *e) {
    if (windowSet().frmAvvio && windowSet().frmAvvio != static_cast<QWidget *>(this))
        windowSet().frmAvvio->show();
    e->accept();
}

void TfrmBolletta::btnEsciClick() {
    if (windowSet().frmAvvio)
        windowSet().frmAvvio->show();
    hide();
}

// ---- Record navigation --------------------------------------------------------------------

void TfrmBolletta::cmdPrimoClick() {
    navigate(Step::First);
}
void TfrmBolletta::cmdIndietroClick() {
    navigate(Step::Previous);
}
void TfrmBolletta::cmdAvantiClick() {
    navigate(Step::Next);
}
void TfrmBolletta::cmdUltimoClick() {
    navigate(Step::Last);
}

void TfrmBolletta::navigate(Step step) {
    auto archive = openArchive();
    const auto n = archive ? archive->count() : std::nullopt;
    if (!n) {
        archive.reset();
        seams::error(this, kArchiveError);
        return;
    }
    const QString label = text::trim(lblPosizione->text());
    const qint64 p = positionOf(label).value_or(0);

    if (*n == 0 && !(step == Step::Previous && label == QStringLiteral("1"))) {
        archive.reset();
        if (step == Step::Next)
            lblPosizione->clear();
        seams::information(this, kArchiveEmpty);
        return;
    }

    qint64 target = 0;
    switch (step) {
    case Step::First:
        target = 1;
        break;
    case Step::Last:
        target = *n;
        break;
    case Step::Next:
        if (p >= *n)
            return; // the last card is on screen
        target = p + 1;
        break;
    case Step::Previous:
        if (label == QStringLiteral("1"))
            return; // the first card is on screen
        target = (label.isEmpty() || p <= 2) ? 1 : p - 1;
        break;
    }
    const auto card = archive->readCard(target);
    archive.reset();
    if (!card) {
        seams::error(this, kArchiveError);
        return;
    }
    showCard(*card, target);
}

// ---- New, duplicate, save -----------------------------------------------------------------

void TfrmBolletta::btnNuovoClick() {
    clearCard();
    txtConto->setFocus();
    panInfo->setText(kReadyHint);
}

void TfrmBolletta::btnDuplicaClick() {
    if (text::trim(lblPosizione->text()).isEmpty()) {
        seams::warning(this, QStringLiteral("Attenzione: la duplicazione di una scheda può "
                                            "avvenire soltanto dopo che questa è stata inserita "
                                            "in archivio."));
        return;
    }
    for (QLabel *l : {lblFile01, lblFile02, lblFile03, lblDesc01, lblDesc02, lblDesc03})
        l->clear();
    lblPosizione->clear();
    showPlaceholder();
    txtConto->setFocus();
    seams::information(this, QStringLiteral("E' ora possibile apportare le proprie modifiche alla "
                                            "scheda corrente.\n\r\n\rAl termine premere Salva "
                                            "per inserire la scheda in archivio."));
}

std::optional<qint64> TfrmBolletta::shownPosition() const {
    return positionOf(lblPosizione->text());
}

void TfrmBolletta::btnSalvaClick() {
    if (const auto bad = unreadableAmount()) {
        tellUnreadableAmount(*bad);
        return;
    }
    if (const auto failed = cardchecks::firstFailure(cardFromControls())) {
        if (failed->plain)
            seams::plain(this, failed->message);
        else
            seams::warning(this, failed->message);
        if (failed->field == Field::Pagato)
            chkPagato->setFocus();
        else
            fieldBox(failed->field)->setFocus();
        return;
    }

    // Store: rewrite the card shown, or append a new one.
    const TScheda card = cardFromControls();
    const auto stored = positionOf(lblPosizione->text());
    const bool isNew = text::trim(lblPosizione->text()).isEmpty();
    // Conflict copies not merged yet, or a card changed behind the program's back: nothing is
    // written over them.
    if (const QString stop =
            syncing::checkBeforeSave(programfolder::path(), isNew ? 0 : stored.value_or(0));
        !stop.isEmpty()) {
        seams::warning(this, stop);
        return;
    }
    // A new card that repeats a stored bill is the same bill entered twice (from the paper and
    // from the e-mail), which would be counted twice: ask first. A stored card being rewritten
    // is never compared, not even with itself. An amount far from the usual one of its bill is
    // most often a slip of the comma: that is asked before, and both come from one read.
    const int year = QDate::currentDate().year();
    // The cards the questions below looked at: those stored later are looked at again under
    // the lock, before the write.
    qint64 checkedUpTo = 0;
    if (isNew) {
        Archive seen(programfolder::path(), Archive::Mode::ReadOnly);
        if (seen.open())
            checkedUpTo = seen.count().value_or(0);
    }
    const auto check = unusual::beforeSave(programfolder::path(), card,
                                           isNew ? std::nullopt : stored, isNew, year);
    if (check.unusual && !seams::confirm(this, unusual::question(*check.unusual))) {
        txtImporto->setFocus();
        return;
    }
    if (check.duplicate && !seams::confirm(this, duplicates::question(*check.duplicate)))
        return;
    // The card and its photo are written under the folder's writer lock, so that no other
    // writer (an import, a restore) comes between them.
    // Held for the writes only, never across a question on the screen.
    std::optional<qint64> position;
    bool photoWritten = false;
    for (;;) {
        // The same bill stored meanwhile by another program (an import) is asked about too.
        std::optional<qint64> lateDuplicate;
        {
            const folderlock::Writer folderLock(programfolder::path());
            if (folderLock.ok()) {
                if (auto archive = openArchive()) {
                    if (isNew)
                        lateDuplicate = storedSince(*archive, card, checkedUpTo, year);
                    if (lateDuplicate)
                        checkedUpTo = *lateDuplicate;
                    else if (isNew)
                        position = archive->append(card);
                    else if (stored && archive->rewrite(*stored, card))
                        position = stored;
                }
            }
            if (position) {
                lblPosizione->setText(QString::number(*position));
                backup::noteChange();
                photoWritten = savePhotoByPosition();
            }
        }
        if (!lateDuplicate)
            break;
        if (!seams::confirm(this, duplicates::question(*lateDuplicate)))
            return;
    }
    if (!position) {
        seams::error(this, kArchiveError);
        return;
    }
    seams::information(this, isNew ? QStringLiteral("La scheda corrente è stata inserita in "
                                                    "archivio.")
                                   : QStringLiteral("Le modifiche apportate alla scheda corrente "
                                                    "sono state salvate in archivio."));
    if (!photoWritten)
        seams::warning(this, QStringLiteral("Attenzione: la scheda è stata salvata in archivio, "
                                            "ma non è stato possibile scrivere il file della sua "
                                            "foto (%1.jpg).\n\r\n\rAccertarsi di possedere i "
                                            "privilegi di scrittura nella cartella di "
                                            "installazione del programma.")
                                 .arg(*position));
}

// ---- Windows opened from the editor -------------------------------------------------------

void TfrmBolletta::runDialog(QDialog *dialog) {
    QPointer<QDialog> guard(dialog);
    seams::runModal(dialog);
    delete guard.data();
}

void TfrmBolletta::btnTrovaClick() {
    auto *d = new TfrmTrovaBollette(this);
    d->lblMemory->setText(QStringLiteral("bolletta"));
    runDialog(d);
}

void TfrmBolletta::btnAllegatiClick() {
    auto *d = new TfrmAllegaCartella(this);
    d->lblMemory->setText(QStringLiteral("bolletta"));
    d->txtFile01->setText(text::trim(lblFile01->text()));
    d->txtFile02->setText(text::trim(lblFile02->text()));
    d->txtFile03->setText(text::trim(lblFile03->text()));
    d->txtDesc01->setText(text::trim(lblDesc01->text()));
    d->txtDesc02->setText(text::trim(lblDesc02->text()));
    d->txtDesc03->setText(text::trim(lblDesc03->text()));
    const QStringList before = {lblFile01->text(), lblFile02->text(), lblFile03->text()};
    runDialog(d);
    // Only "Applica e chiudi" changes the labels: documents newly named there are read.
    QStringList added;
    for (const QString &name : {lblFile01->text(), lblFile02->text(), lblFile03->text()})
        if (!name.isEmpty() && !before.contains(name))
            added << name;
    scanDocumentsForCode(added);
}

void TfrmBolletta::btnAnteprimaClick() {
    auto *d = new TfrmAnteprimaPrev(this);
    d->imgLogo->setImage(imgFoto->image());
    runDialog(d);
}

void TfrmBolletta::btnStampaClick() {
    auto *d = new TfrmStampaBol(this);
    d->imgLogo->setImage(imgFoto->image());
    runDialog(d);
}

void TfrmBolletta::btnScadenzeClick() {
    runDialog(new TfrmSospesi(this));
}
void TfrmBolletta::btnScaduteClick() {
    runDialog(new TfrmScadute(this));
}
void TfrmBolletta::btnEsportaClick() {
    runDialog(new TfrmExpBollette(this));
}
void TfrmBolletta::btnAcquisisciFotoClick() {
    const qint64 before = imgFoto->image().cacheKey();
    runDialog(new TfrmWebCam(this));
    if (imgFoto->image().cacheKey() != before) // imported into the card
        scanPictureForCode(imgFoto->image());
}

void TfrmBolletta::btnZoomFotoClick() {
    auto *d = new TfrmZoom(this);
    d->imgFoto->setImage(imgFoto->image());
    runDialog(d);
}

void TfrmBolletta::btnGuidaClick() {
    TfrmGuida::openPage(this, helpEditorPage());
}

// ---- Photo commands -----------------------------------------------------------------------

void TfrmBolletta::btnCaricaFotoClick() {
    seams::FileDialogRequest r;
    r.title = QStringLiteral("Selezionare un file di immagine in formato Jpeg o Bitmap.");
    r.filter = QStringLiteral("Immagine JPEG (*.jpg *.jpeg);;Immagine Bitmap (*.bmp)");
    r.defaultSuffix = QStringLiteral("jpg");
    const QString path = seams::fileDialog(this, r);
    if (path.isEmpty())
        return;
    const auto picture = photo::loadFile(path);
    if (!picture) {
        // The photo on screen stays: a bad file must not wipe the card's real photo.
        seams::warning(this, QStringLiteral("Attenzione: il file %1 non è un'immagine JPEG o "
                                            "Bitmap leggibile.\n\r\n\rLa foto della scheda "
                                            "corrente non è stata modificata.")
                                 .arg(QFileInfo(path).fileName()));
        return;
    }
    imgFoto->setImage(*picture);
    scanPictureForCode(*picture);
}

void TfrmBolletta::btnSalvaFotoClick() {
    seams::FileDialogRequest r;
    r.save = true;
    r.title = QStringLiteral("Selezionare la cartella in cui si desidera salvare il file Jpeg.");
    r.fileName = QStringLiteral("Foto.jpg");
    r.filter = QStringLiteral("File Jpeg (*.jpg)");
    r.defaultSuffix = QStringLiteral("jpg");
    QString path = seams::fileDialog(this, r);
    if (path.isEmpty())
        return;
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".jpg");
    if (!photo::saveFile(path, imgFoto->image()))
        seams::warning(this, QStringLiteral("Attenzione: non è stato possibile salvare la foto "
                                            "nel file %1.\n\r\n\rAccertarsi di possedere i "
                                            "privilegi di scrittura nella cartella scelta e di "
                                            "indicare un nome di file con estensione .jpg.")
                                 .arg(QDir::toNativeSeparators(path)));
}

void TfrmBolletta::btnCancFotoClick() {
    showPlaceholder();
}

// ---- Typing rules -------------------------------------------------------------------------

void TfrmBolletta::delDataScaClick() {
    txtDataSca->clear();
}
void TfrmBolletta::delDataPagClick() {
    txtDataPag->clear();
}

void TfrmBolletta::openDatePicker(const QString &marker) {
    auto *d = new TfrmCalendario(this);
    d->lblMemory->setText(marker);
    runDialog(d);
    // The window may not be active again yet, and an inactive window gets no focus events.
    syncHighlights();
}

void TfrmBolletta::syncHighlights() {
    const QWidget *focused = focusWidget();
    for (auto it = m_highlights.cbegin(); it != m_highlights.cend(); ++it)
        it.value()->setVisible(it.key() == focused);
}

std::optional<QString> TfrmBolletta::unreadableAmount() const {
    if (amount::read(txtImporto->text()) || text::trim(txtImporto->text()).isEmpty())
        return std::nullopt;
    return txtImporto->text();
}

void TfrmBolletta::tellUnreadableAmount(const QString &typed) {
    // The box at issue is highlighted, with its text selected, while the message is read.
    txtImporto->setFocus();
    txtImporto->selectAll();
    syncHighlights();
    seams::warning(this, QStringLiteral("Importo non valido: %1\n\r\n\rIndicare l'importo in euro "
                                        "con la virgola prima dei centesimi, per esempio 84,50.")
                             .arg(typed));
    txtImporto->setFocus();
}

void TfrmBolletta::leaveAmount() {
    const auto bad = unreadableAmount();
    if (!bad) {
        txtImporto->setText(amount::normalise(txtImporto->text()));
        return;
    }
    // An amount that cannot be read is not turned into "0,00" behind the user's back: the
    // box says so and keeps the focus. Both wait until the focus change under way is over.
    if (m_amountComplaintQueued)
        return;
    m_amountComplaintQueued = true;
    QTimer::singleShot(0, this, [this, text = *bad] {
        m_amountComplaintQueued = false;
        if (isVisible() && txtImporto->text() == text)
            tellUnreadableAmount(text);
    });
}

bool TfrmBolletta::filterKey(QLineEdit *box, QKeyEvent *key) {
    const int k = key->key();
    const bool enter = k == Qt::Key_Return || k == Qt::Key_Enter;

    if (box == txtDataSca || box == txtDataPag) {
        if (k == Qt::Key_Backspace || k == Qt::Key_Delete) {
            box->clear();
            return true;
        }
        // Moving on with Tab and pressing a modifier alone are not requests for a date.
        if (k == Qt::Key_Tab || k == Qt::Key_Backtab || k == Qt::Key_Shift ||
            k == Qt::Key_Control || k == Qt::Key_Alt || k == Qt::Key_Meta || k == Qt::Key_AltGr ||
            k == Qt::Key_CapsLock)
            return false;
        openDatePicker(box == txtDataSca ? QStringLiteral("datasca") : QStringLiteral("datapag"));
        return true;
    }
    if (enter) {
        if (QLineEdit *next = m_enterNext.value(box))
            next->setFocus();
        return true;
    }
    if (box == txtImporto || box == txtPreavviso) {
        // Tab and Shift+Tab leave these boxes as they leave every other one: swallowing them
        // would trap the keyboard in the box.
        if (k == Qt::Key_Tab || k == Qt::Key_Backtab)
            return false;
        if (k == Qt::Key_Backspace || k == Qt::Key_Delete || k == Qt::Key_Left ||
            k == Qt::Key_Right)
            return false;
        const QString t = key->text();
        const bool digit = t.size() == 1 && t.at(0) >= u'0' && t.at(0) <= u'9';
        const bool comma = box == txtImporto && t == QStringLiteral(",");
        const bool room = box != txtImporto || box->text().size() - box->selectedText().size() <
                                                   fieldSpec(Field::Importo).capacity;
        return !((digit || comma) && room);
    }
    return false;
}

bool TfrmBolletta::eventFilter(QObject *watched, QEvent *event) {
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::Drop:
        // Invoice files dropped on a box go to the import, not into the box as text.
        if (!TfrmImporta::invoiceFiles(static_cast<QDropEvent *>(event)->mimeData()).isEmpty()) {
            if (event->type() == QEvent::DragEnter)
                dragEnterEvent(static_cast<QDragEnterEvent *>(event));
            else
                dropEvent(static_cast<QDropEvent *>(event));
            return true;
        }
        break;
    case QEvent::KeyPress:
        if (auto *box = qobject_cast<QLineEdit *>(watched); box && m_highlights.contains(box))
            return filterKey(box, static_cast<QKeyEvent *>(event));
        break;
    case QEvent::FocusIn:
        if (auto *box = qobject_cast<QLineEdit *>(watched); box && m_highlights.contains(box)) {
            syncHighlights();
            // A box entered from the keyboard or by the program offers its whole text, so
            // that typing replaces it; a click places the caret where it lands, and coming
            // back from another window keeps the caret where it was.
            const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
            if (reason != Qt::MouseFocusReason && reason != Qt::ActiveWindowFocusReason &&
                reason != Qt::PopupFocusReason)
                box->selectAll();
        }
        break;
    case QEvent::FocusOut:
        if (auto *box = qobject_cast<QLineEdit *>(watched); box && m_highlights.contains(box)) {
            // A box keeps its highlight while another window or a menu is in front: it still
            // has the focus of this window and gets the keys again when the user comes back.
            const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
                syncHighlights();
                if (box == txtImporto)
                    leaveAmount();
            }
        }
        break;
    case QEvent::WindowActivate:
        if (watched == this)
            syncHighlights();
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        // A click into the untouched "0,00" selects it, so that the amount typed next
        // replaces it instead of landing inside it ("84,500,00").
        if (watched == txtImporto && txtImporto->text() == amount::normalise(QString()) &&
            static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            txtImporto->setFocus(Qt::MouseFocusReason);
            txtImporto->selectAll();
            return true;
        }
        break;
    case QEvent::Enter:
        if (m_hints.contains(watched))
            panInfo->setText(m_hints.value(watched));
        break;
    case QEvent::MouseMove: {
        // A move that no control takes travels up to the panel, which would empty the bar:
        // the control under the mouse keeps it, whether it sets a hint or leaves the bar as
        // it was (boxes without a hint). A window shown under a resting mouse keeps its text.
        if (static_cast<QMouseEvent *>(event)->buttons() != Qt::NoButton)
            break;
        if (m_hints.contains(watched)) {
            panInfo->setText(m_hints.value(watched));
            return true;
        }
        if (m_hintClearers.contains(watched)) {
            panInfo->clear();
            return true;
        }
        if (m_highlights.contains(qobject_cast<QLineEdit *>(watched)))
            return true;
        break;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}
