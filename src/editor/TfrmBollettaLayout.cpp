// The editor's layout: every control at its designed place, from tables of controls.
#include "editor/EditorLayout.h"
#include "editor/TfrmBolletta.h"

#include "editor/EditorArt.h"
#include "ui/KeyAccess.h"
#include "ui/ScreenFrame.h"

#include <QVBoxLayout>

namespace {

const QColor kSteelBlue(0x46, 0x82, 0xB4);
const QColor kPanelGrey(0xC8, 0xD6, 0xE3);
const QColor kHintBlue(0x30, 0x30, 0xDD);
const QColor kSandyBrown(0xF4, 0xA4, 0x60);
const QColor kFrameBlue(0xA9, 0xC8, 0xE8);
const QColor kColumnBlue(0x9B, 0xBC, 0xDB);

// Coloured areas that group the controls, from the back.
struct AreaSpec {
    // Plain data for one ShapeRect. A colour left as {} is a default QColor, which is invalid;
    // buildLayout hands it on unchanged, as with `bottom` and `pen` in most rows.
    const char *name;
    QRect rect;
    QColor fill, bottom, pen;
};
// The rows are made in this order and later siblings lie in front, so the order matters where
// areas meet: shpScadenza ends at x = 34 + 198 = 232 while shpPreavviso starts at 226, and the
// later one covers the shared 6 pixels. shpSfondo fills the whole 995 x 692 panel and must stay
// first, or it would hide the others.
const AreaSpec kAreas[] = {
    {"shpSfondo", QRect(0, 0, 995, 692), kPanelGrey, {}, {}},
    {"shpTitolo", QRect(12, 12, 704, 59), Qt::white, {}, {}},
    {"shpFrecce", QRect(721, 16, 258, 51), Qt::white, {}, {}},
    {"shpCampi", QRect(408, 84, 426, 342), Qt::white, {}, {}},
    {"shpCampiBasso", QRect(20, 432, 814, 114), Qt::white, {}, {}},
    {"shpScadenza", QRect(34, 554, 198, 58), Qt::white, {}, {}},
    {"shpPreavviso", QRect(226, 554, 136, 58), Qt::white, {}, {}},
    {"shpPagamento", QRect(374, 554, 198, 58), Qt::white, {}, {}},
    {"shpTimbro", QRect(584, 554, 240, 58), Qt::white, {}, {}},
    {"shpFoto", QRect(22, 86, 378, 286), kFrameBlue, {}, {}},
    {"shpPulsanti", QRect(841, 86, 130, 467), kColumnBlue, Qt::white, {}},
    {"shpInfo", QRect(16, 642, 962, 32), kHintBlue, {}, {}},
};
// The paid flag's white box, in front of the field boxes.
const AreaSpec kPaidAreas[] = {
    {"shpPagatoBox", QRect(672, 494, 150, 44), Qt::white, {}, kColumnBlue},
    {"shpPagato", QRect(732, 502, 85, 29), kSandyBrown, {}, {}},
};

// x, y and w place the edit box itself. The caption and the highlight are computed from them in
// buildLayout, so moving a box takes a change in one row only.
struct BoxSpec {
    const char *caption;
    // The number in the caption's name is not the row's position: lblCampo018 is in row 15,
    // between lblCampo015 and lblCampo016. Take the index from the order of the rows, not from the
    // name.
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

// The picture buttons: what each draws (a picture of the resources, a caption on the button's
// face, a navigation arrow), its hint (bar and tooltip), the name a screen reader gives, and
// what a click does. In the order they are made.
enum class Art { Picture, Caption, Arrow };
struct ButtonSpec {
    // A pointer to the data member that receives the finished button. It lets one loop fill every
    // button pointer of the form, and nameForReaders relies on those pointers afterwards.
    PictureBox *TfrmBolletta::*member;
    const char *name;
    QRect rect;
    Art art;
    const char *drawing; // picture name, caption, or first/previous/next/last
    const char *hint;
    const char *spoken; // empty: the caption
    void (TfrmBolletta::*click)();
};
using T = TfrmBolletta;
// The row for cmdUltimo does more than make a button: buildLayout creates lblPosizione when it
// meets it. Without that row the label would stay unmade, and nameForReaders uses it.
const ButtonSpec kButtons[] = {
    {&T::btnZoomFoto, "btnZoomFoto", QRect(22, 350, 22, 22), Art::Picture, "zoom",
     "Visualizza la foto nelle sue dimensioni reali.", "Ingrandisci foto", &T::btnZoomFotoClick},
    {&T::btnCancFoto, "btnCancFoto", QRect(378, 350, 22, 22), Art::Picture, "cancella",
     "Cancella la foto.", "Cancella foto", &T::btnCancFotoClick},
    {&T::btnCaricaFoto, "btnCaricaFoto", QRect(22, 380, 157, 40), Art::Caption, "Carica foto",
     "Carica una foto esistente.", "", &T::btnCaricaFotoClick},
    {&T::btnAcquisisciFoto, "btnAcquisisciFoto", QRect(191, 380, 157, 40), Art::Caption,
     "Acquisisci foto", "Acquisisci la foto da WebCam.", "", &T::btnAcquisisciFotoClick},
    {&T::btnSalvaFoto, "btnSalvaFoto", QRect(359, 380, 42, 40), Art::Picture, "dischetto",
     "Salva la foto su disco.", "Salva foto", &T::btnSalvaFotoClick},
    {&T::delDataSca, "delDataSca", QRect(202, 580, 22, 22), Art::Picture, "cancella",
     "Cancella la data.", "Cancella data scadenza", &T::delDataScaClick},
    {&T::delDataPag, "delDataPag", QRect(542, 580, 22, 22), Art::Picture, "cancella",
     "Cancella la data.", "Cancella data pagamento", &T::delDataPagClick},
    {&T::cmdPrimo, "cmdPrimo", QRect(730, 26, 37, 39), Art::Arrow, "first",
     "Visualizza la prima scheda in archivio.", "Prima scheda", &T::cmdPrimoClick},
    {&T::cmdIndietro, "cmdIndietro", QRect(772, 26, 37, 39), Art::Arrow, "previous",
     "Visualizza la scheda precedente in archivio.", "Scheda precedente", &T::cmdIndietroClick},
    {&T::cmdAvanti, "cmdAvanti", QRect(891, 26, 37, 39), Art::Arrow, "next",
     "Visualizza la scheda successiva in archivio.", "Scheda successiva", &T::cmdAvantiClick},
    {&T::cmdUltimo, "cmdUltimo", QRect(933, 26, 37, 39), Art::Arrow, "last",
     "Visualizza l'ultima scheda in archivio.", "Ultima scheda", &T::cmdUltimoClick},
    // The column, from the top: 110 x 28 every 38 pixels.
    {&T::btnNuovo, "btnNuovo", QRect(851, 96, 110, 28), Art::Caption, "Nuovo",
     "Predispone la schermata per l'inserimento di una nuova scheda.", "", &T::btnNuovoClick},
    {&T::btnDuplica, "btnDuplica", QRect(851, 134, 110, 28), Art::Caption, "Duplica",
     "Prepara la schermata per la registrazione di una nuova scheda duplicando i dati "
     "correnti.",
     "", &T::btnDuplicaClick},
    {&T::btnSalva, "btnSalva", QRect(851, 172, 110, 28), Art::Caption, "Salva",
     "Salva la scheda corrente in archivio.", "", &T::btnSalvaClick},
    {&T::btnTrova, "btnTrova", QRect(851, 210, 110, 28), Art::Caption, "Trova",
     "Trova schede in archivio.", "", &T::btnTrovaClick},
    {&T::btnAllegati, "btnAllegati", QRect(851, 248, 110, 28), Art::Caption, "Allegati",
     "Allega file alla scheda corrente.", "", &T::btnAllegatiClick},
    {&T::btnAnteprima, "btnAnteprima", QRect(851, 286, 110, 28), Art::Caption, "Anteprima",
     "Visualizza l'anteprima di stampa.", "", &T::btnAnteprimaClick},
    {&T::btnStampa, "btnStampa", QRect(851, 324, 110, 28), Art::Caption, "Stampa",
     "Stampa la scheda corrente.", "", &T::btnStampaClick},
    {&T::btnScadenze, "btnScadenze", QRect(851, 362, 110, 28), Art::Caption, "Scadenze",
     "Visualizza il riepilogo delle bollette in scadenza o scadute e non pagate.", "",
     &T::btnScadenzeClick},
    {&T::btnScadute, "btnScadute", QRect(851, 400, 110, 28), Art::Caption, "Scadute",
     "Visualizza il riepilogo delle bollette scadute e non pagate.", "", &T::btnScaduteClick},
    {&T::btnEsporta, "btnEsporta", QRect(851, 438, 110, 28), Art::Caption, "Esporta",
     "Esporta l'archivio in un foglio di Microsoft Excel.", "", &T::btnEsportaClick},
    {&T::btnGuida, "btnGuida", QRect(851, 476, 110, 28), Art::Caption, "Guida",
     "Visualizza la pagina della guida sensibile al contesto.", "", &T::btnGuidaClick},
    {&T::btnEsci, "btnEsci", QRect(851, 514, 110, 28), Art::Caption, "Esci",
     "Esci da questa schermata di lavoro.", "", &T::btnEsciClick},
};

// Turns a table row into a drawing of the button's size. Pictures and captions return from inside
// the switch; arrows leave it and are chosen by name below.
editorart::Drawing drawingOf(const ButtonSpec &b) {
    const QString what = QString::fromUtf8(b.drawing);
    switch (b.art) {
    case Art::Picture:
        return editorart::picture(what, b.rect.size());
    case Art::Caption:
        return editorart::button(what, b.rect.size());
    case Art::Arrow:
        break;
    }
    using editorart::Arrow;
    // Whatever is not "first", "previous" or "next" draws the last arrow, so a new arrow name
    // needs a branch of its own here.
    return editorart::arrow(what == u"first"      ? Arrow::First
                            : what == u"previous" ? Arrow::Previous
                            : what == u"next"     ? Arrow::Next
                                                  : Arrow::Last);
}

} // namespace

// The size is in pixels, not points, so the text keeps its proportion to the fixed pixel
// rectangles of the tables whatever the screen's font resolution. The style hint steers Qt to
// another sans-serif face where Verdana is not installed.
QFont editorlayout::verdana(int pixelSize, bool bold) {
    QFont f(QStringLiteral("Verdana"));
    f.setStyleHint(QFont::SansSerif);
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    return f;
}

// Builds the form once, from back to front, because a child made later lies over its earlier
// siblings. The tables give coordinates relative to the host's panel. The steps depend on each
// other: boxes before the Enter chain, imgBianco before imgFoto, and every control and hint before
// nameForReaders, which reads them all.
void TfrmBolletta::buildLayout() {
    using editorlayout::verdana;
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_host = new CentredPanelHost(this, kSteelBlue, Qt::white, QSize(995, 692));
    m_host->setObjectName(QStringLiteral("panSfondo"));
    layout->addWidget(m_host);
    QWidget *pan = m_host->panel();
    // eventFilter empties the hint bar for the widgets in this list. Their own event filters are
    // installed separately, for these two at the end of the method.
    m_hintClearers << m_host << pan;

    auto rect = [&](const char *name, QRect g, QColor fill, QColor bottom = QColor(),
                    QColor pen = QColor()) {
        return new ShapeRect(pan, QString::fromLatin1(name), g, fill, bottom, pen);
    };
    // A picture that is not a button empties the hint bar when the mouse is over it.
    auto picture = [&](const char *name, QRect g, editorart::Drawing draw) {
        auto *p = new PictureBox(pan, QString::fromLatin1(name));
        p->setGeometry(g);
        p->setArtwork(std::move(draw));
        // Without tracking, Qt sends a widget moves only while a button is held, and eventFilter
        // ignores exactly those moves. Both this and the filter are needed for the picture to
        // empty the bar.
        p->setMouseTracking(true);
        p->installEventFilter(this);
        m_hintClearers << p;
        return p;
    };

    for (const AreaSpec &a : kAreas)
        rect(a.name, a.rect, a.fill, a.bottom, a.pen);
    imgTitolo = picture("imgTitolo", QRect(20, 20, 690, 47),
                        editorart::picture(QStringLiteral("titolo"), QSize(690, 47)));
    picture("imgDecorazione", QRect(841, 560, 130, 72),
            editorart::picture(QStringLiteral("decorazione"), QSize(130, 72)));

    // Field boxes with their captions and highlights; highlights lie under the boxes.
    for (int i = 0; i < 18; ++i) {
        // The row index is also the Field value and the index into fieldSpec and m_boxes. Moving a
        // row therefore changes the capacity a box gets and which named pointer refers to it.
        const BoxSpec &b = kBoxes[i];
        auto *caption = new QLabel(QString::fromUtf8(b.caption), pan);
        caption->setObjectName(QString::fromLatin1(b.captionName));
        caption->setFont(verdana(14, false));
        // Captions are at least 200 pixels wide so that text longer than a narrow box is not cut.
        // The amount box is 122 wide, yet its caption gets 200. Captions of neighbouring narrow
        // boxes can overlap: the one for txtDataSca runs from x = 44 to 244, past the start of the
        // next at 236.
        caption->setGeometry(b.x, b.y - 21, std::max(b.w, 200), 19);
        // The mouse acts on what lies beneath the caption, so a wide caption does not block a
        // neighbour it overlaps.
        caption->setAttribute(Qt::WA_TransparentForMouseEvents);

        // Drops the "txt" prefix, so the highlight of txtConto is named effConto.
        const QString stem = QString::fromLatin1(b.boxName).mid(3);
        // The highlight reaches 4 pixels beyond the box on each side: txtConto at (420, 114), 266
        // x 22, gets (416, 110), 274 x 30. It must be made before the box, or it would cover the
        // text.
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
        // Moves over a box have to reach eventFilter, which stops them there. Otherwise they would
        // pass to the panel, and the bar would be emptied even over a box without a hint.
        box->setMouseTracking(true);
        keyaccess::nameByCaption(caption, box);
        m_boxes[i] = box;
        // Being a key of this map is what makes eventFilter apply the typing and focus rules to a
        // box. syncHighlights walks the same map and shows only the highlight of the focused box.
        m_highlights.insert(box, eff);
    }
    // The named pointers are second names for the same widgets and follow the rows of kBoxes. Note
    // indexes 14 to 16: the notice days stand between the two dates.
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
    // "0" is the text eventFilter takes as untouched: a left click then selects it, so typing 12
    // gives "12" and not "012". A different starting text here would switch that off.
    txtPreavviso->setText(QStringLiteral("0"));
    // Read-only blocks editing but not key events: filterKey still clears the box on Backspace or
    // Delete and opens the calendar on other keys, and setText from the program still works.
    txtDataSca->setReadOnly(true);
    txtDataPag->setReadOnly(true);

    // Enter walks through the boxes; the two date boxes open the calendar instead.
    const QList<QLineEdit *> chain = {
        txtConto,   txtImporto,   txtIntestatario, txtCausale,       txtCodContratto,
        txtCodPod,  txtEsecutore, txtCodCliente,   txtCodMigrazione, txtTipoBolletta,
        txtFattura, txtDataFat,   txtUfficio,      txtNote,          txtDataSca};
    // Links each box to its successor, so 15 boxes give 14 links. The last, txtDataSca, is only a
    // target: filterKey handles date boxes before it looks at this map, so Enter there opens the
    // calendar.
    for (int i = 0; i + 1 < chain.size(); ++i)
        m_enterNext.insert(chain[i], chain[i + 1]);
    // The notice days are outside the chain above, since no link leads out of a date box. Enter
    // goes from here to the payment date, and from the stamp box back to the first box.
    m_enterNext.insert(txtPreavviso, txtDataPag);
    m_enterNext.insert(txtTimbro, txtConto);

    for (const AreaSpec &a : kPaidAreas)
        rect(a.name, a.rect, a.fill, a.bottom, a.pen);
    icoPagato = picture("icoPagato", QRect(678, 498, 52, 36),
                        editorart::picture(QStringLiteral("pagato"), QSize(52, 36)));
    chkPagato = new QCheckBox(QStringLiteral("Pagato"), pan);
    chkPagato->setObjectName(QStringLiteral("chkPagato"));
    chkPagato->setGeometry(736, 504, 77, 25);
    chkPagato->setFont(verdana(14, true));

    // Hidden card state.
    const char *hiddenNames[6] = {"lblFile01", "lblFile02", "lblFile03",
                                  "lblDesc01", "lblDesc02", "lblDesc03"};
    // Addresses of the member pointers, in the same order as the names, so that the loop can
    // assign each member. Each label starts with its name less "lbl", for example "File01".
    QLabel **hidden[6] = {&lblFile01, &lblFile02, &lblFile03, &lblDesc01, &lblDesc02, &lblDesc03};
    for (int i = 0; i < 6; ++i) {
        *hidden[i] = new QLabel(QString::fromLatin1(hiddenNames[i]).mid(3), pan);
        (*hidden[i])->setObjectName(QString::fromLatin1(hiddenNames[i]));
        (*hidden[i])->hide();
    }
    // Never shown itself: it holds the placeholder picture that imgFoto's drawing function asks
    // for. It has the photo's exact rectangle, 366 x 274.
    imgBianco = new PictureBox(pan, QStringLiteral("imgBianco"));
    imgBianco->setGeometry(28, 92, 366, 274);
    imgBianco->setArtwork(editorart::placeholder());
    imgBianco->hide();

    // Photo area.
    imgFoto = picture("imgFoto", QRect(28, 92, 366, 274),
                      [this](qreal) { return imgBianco->image(); });
    imgFoto->setScaling(PictureBox::Scaling::Fit);

    // A picture button is named for a screen reader by what it reads or does, and described
    // by its hint.
    for (const ButtonSpec &b : kButtons) {
        auto *p = new PictureBox(pan, QString::fromLatin1(b.name));
        p->setGeometry(b.rect);
        p->setArtwork(drawingOf(b));
        p->setClickable(true);
        const QString hint = QString::fromUtf8(b.hint);
        // Also turns on mouse tracking and the event filter for the button. The stored hint is
        // read again by nameForReaders when it binds the shortcut keys.
        setHint(p, hint);
        // An empty `spoken` falls back to `drawing`, which suits captions only: a picture or arrow
        // row without it would be read out as "zoom" or "first".
        p->setAccessibleName(QString::fromUtf8(*b.spoken ? b.spoken : b.drawing));
        p->setToolTip(hint);
        connect(p, &PictureBox::clicked, this, b.click);
        this->*b.member = p;
        if (b.member == &TfrmBolletta::cmdUltimo) {
            // The position between the arrows.
            lblPosizione = new QLabel(pan);
            lblPosizione->setObjectName(QStringLiteral("lblPosizione"));
            // Fits the gap between the inner arrows: cmdIndietro ends at x = 772 + 37 = 809 and
            // cmdAvanti starts at 891, while the label takes 810 to 888.
            lblPosizione->setGeometry(810, 34, 78, 24);
            lblPosizione->setAlignment(Qt::AlignCenter);
            lblPosizione->setFont(verdana(16, true));
        }
    }
    // The date boxes already have this filter from the loop above. Installing the same filter
    // object again does not make it run twice; Qt only moves it to the front.
    setHint(txtDataSca, editorlayout::kDateHint);
    setHint(txtDataPag, editorlayout::kDateHint);
    setHint(chkPagato,
            QStringLiteral("Contrassegna questa casella per indicare che il pagamento è stato "
                           "effettuato."));

    // Hint bar.
    panInfo = new QLabel(editorlayout::kReadyHint, pan);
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

    // Must come after the last setHint and the last control: it copies hints out of m_hints and
    // chains the boxes, the paid flag and the buttons into the tab order.
    nameForReaders();

    // Moves over the bare background arrive at the host or the panel, and with tracking and the
    // filter on they empty the hint bar.
    m_host->setMouseTracking(true);
    m_host->installEventFilter(this);
    pan->setMouseTracking(true);
    pan->installEventFilter(this);

    setTabOrder(txtConto, txtImporto);
}
