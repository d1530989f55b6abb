/*
 * Collects the criteria for a payment statement and opens it once they pass the checks. FormShow
 * resets the boxes; an event filter then steers the keyboard, copies the year into the two year
 * labels and clears an unusable day or month when its box loses focus. Pressing the button shows
 * the wait notice, and the click that follows runs the checks, which leave the two composed dates
 * in hidden labels. Those labels and the untrimmed filter texts become the criteria of a modal
 * statement window. Each refused check and each caught exception takes the wait notice down again.
 */
#include "summary/TfrmMenuRiepCosti.h"

#include "base/Clock.h"
#include "app/WindowSet.h"
#include "archive/DateText.h"
#include "archive/Text.h"
#include "summary/Statement.h"
#include "summary/TfrmRiepCosti.h"
#include "ui/KeyAccess.h"
#include "ui/PictureBox.h"
#include "ui/ScreenFrame.h"
#include "ui/Seams.h"
#include "ui/Tools.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDate>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <exception>

namespace {

// The order carries meaning: monthNumber turns a position into a month number, so "Marzo" at index
// 2 gives "03". The same list fills both month drop-downs.
const QStringList kMonths = {"Gennaio", "Febbraio", "Marzo",     "Aprile",  "Maggio",   "Giugno",
                             "Luglio",  "Agosto",   "Settembre", "Ottobre", "Novembre", "Dicembre"};
const QString kBlankLine = QStringLiteral("\n\r\n\r");
const QString kValidDate = QStringLiteral(
    "Per poter visualizzare il riepilogo \u00e8 necessario indicare una data valida.");

QLabel *label(QWidget *parent, const QString &text, QRect r, const QString &name = QString()) {
    auto *l = new QLabel(text, parent);
    if (!name.isEmpty())
        l->setObjectName(name);
    l->setGeometry(r);
    l->setFont(QFont(QStringLiteral("Verdana"), 10));
    return l;
}

QLineEdit *edit(QWidget *parent, const QString &name, QRect r) {
    auto *e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setGeometry(r);
    e->setFont(QFont(QStringLiteral("Verdana"), 11, QFont::Bold));
    return e;
}

// The box has to be editable before its length can be limited, because a combo box has no line
// edit until then. The last two steps undo the selection of the first item that filling an empty
// combo box brings about, so the box starts blank.
QComboBox *dropDown(QWidget *parent, const QString &name, QRect r, const QStringList &items,
                    int maxLength) {
    auto *c = new QComboBox(parent);
    c->setObjectName(name);
    c->setGeometry(r);
    c->setEditable(true);
    c->setInsertPolicy(QComboBox::NoInsert);
    c->addItems(items);
    c->setMaxVisibleItems(12);
    c->lineEdit()->setMaxLength(maxLength);
    c->setFont(QFont(QStringLiteral("Verdana"), 11));
    c->setCurrentIndex(-1);
    c->setEditText(QString());
    return c;
}

// Days are padded to two digits, 5 becoming "05", which is the form txtGiornoExit insists on and
// the one the composed date needs.
QStringList dayItems() {
    QStringList days;
    for (int d = 1; d <= 31; ++d)
        days << QStringLiteral("%1").arg(d, 2, 10, QLatin1Char('0'));
    return days;
}

// Leaves neither a selected row nor any text; runChecks takes a blank box as a value not yet
// given.
void clearDropDown(QComboBox *c) {
    c->setCurrentIndex(-1);
    c->setEditText(QString());
}

} // namespace

TfrmMenuRiepCosti::TfrmMenuRiepCosti(QWidget *owner) : QWidget(owner) {
    setObjectName(QStringLiteral("frmMenuRiepCosti"));
    setWindowTitle(QStringLiteral(" Cartuvia - Riepilogo versamenti"));
    setWindowState(Qt::WindowMaximized);
    resize(1024, 720);

    m_host = new CentredPanelHost(this, QColor(0x46, 0x82, 0xB4), QColor(0xF4, 0xF8, 0xFC),
                                  QSize(820, 600));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_host);
    QWidget *pan = m_host->panel();
    pan->setObjectName(QStringLiteral("panContainer"));

    new ShapeRect(pan, QStringLiteral("shpSfondo"), QRect(0, 0, 820, 600),
                  QColor(255, 255, 255, 235), QColor(), QColor(0x70, 0x80, 0x90));
    imgLogo = new PictureBox(pan, QStringLiteral("imgLogo"));
    imgLogo->setGeometry(10, 10, 800, 64);
    imgLogo->setSvg(QStringLiteral(":/summary/banner.svg"));
    imgLogo->setAccessibleName(QStringLiteral("Riepilogo versamenti"));

    auto *hint1 = label(pan,
                        QStringLiteral("Indicare l'anno solare di interesse, l'Esecutore e la "
                                       "tipologia di bolletta."),
                        QRect(24, 88, 780, 22), QStringLiteral("lblIstruzioni01"));
    hint1->setFont(QFont(QStringLiteral("Verdana"), 10, QFont::Bold));
    QLabel *lblAnno = label(pan, QStringLiteral("Anno:"), QRect(24, 122, 120, 28));
    txtAnno = edit(pan, QStringLiteral("txtAnno"), QRect(150, 120, 90, 30));
    keyaccess::nameByCaption(lblAnno, txtAnno);
    txtAnno->setMaxLength(4);
    QLabel *lblEsecutore = label(pan, QStringLiteral("Esecutore:"), QRect(24, 160, 120, 28));
    txtEsecutore = edit(pan, QStringLiteral("txtEsecutore"), QRect(150, 158, 420, 30));
    keyaccess::nameByCaption(lblEsecutore, txtEsecutore);
    lblCodFisc = label(pan, QStringLiteral("Tipo bolletta:"), QRect(24, 198, 120, 28),
                       QStringLiteral("lblCodFisc"));
    txtCCP = edit(pan, QStringLiteral("txtCCP"), QRect(150, 196, 420, 30));
    keyaccess::nameByCaption(lblCodFisc, txtCCP);
    auto *hint2 = label(pan,
                        QStringLiteral("Per ottenere il riepilogo di tutti i versamenti "
                                       "effettuati nell'intervallo di tempo, lasciare in "
                                       "bianco i campi di testo."),
                        QRect(24, 234, 780, 40), QStringLiteral("lblIstruzioni02"));
    hint2->setWordWrap(true);
    auto *hint3 = label(pan,
                        QStringLiteral("Indicare l'intervallo di tempo relativo al periodo da "
                                       "riepilogare in base alla data dei pagamenti."),
                        QRect(24, 290, 780, 22), QStringLiteral("lblIstruzioni03"));
    hint3->setFont(QFont(QStringLiteral("Verdana"), 10, QFont::Bold));

    // Builds one end of the period and hands its four controls back through the pointer
    // references, so the same code serves both groups. The suffix completes the object names:
    // "Inizio" yields "txtGiornoInizio", "txtMeseInizio", "lblAnnoInizio" and "lblDataInizio".
    auto makeGroup = [&](const QString &name, const QString &title, int x, QComboBox *&day,
                         QComboBox *&month, QLabel *&year, QLabel *&date, const QString &suffix,
                         const QString &spoken) {
        auto *g = new QGroupBox(title, pan);
        g->setObjectName(name);
        g->setGeometry(x, 322, 380, 130);
        g->setFont(QFont(QStringLiteral("Verdana"), 10, QFont::Bold));
        label(g, QStringLiteral("Giorno:"), QRect(16, 30, 80, 24));
        day =
            dropDown(g, QStringLiteral("txtGiorno") + suffix, QRect(16, 56, 80, 32), dayItems(), 2);
        label(g, QStringLiteral("Mese:"), QRect(110, 30, 120, 24));
        month =
            dropDown(g, QStringLiteral("txtMese") + suffix, QRect(110, 56, 150, 32), kMonths, 9);
        year = new QLabel(QStringLiteral("ANNO"), g);
        year->setObjectName(QStringLiteral("lblAnno") + suffix);
        year->setGeometry(272, 50, 100, 44);
        year->setFont(QFont(QStringLiteral("Verdana"), 20, QFont::Bold));
        year->setStyleSheet(QStringLiteral("color: #8B0000;"));
        // The two groups have the same captions: the names say which end of the period.
        day->setAccessibleName(QStringLiteral("Giorno di ") + spoken);
        month->setAccessibleName(QStringLiteral("Mese di ") + spoken);
        year->setAccessibleDescription(QStringLiteral("Anno di ") + spoken);
        // Never shown to the user: runChecks writes the composed date here and btnVisualizzaClick
        // reads it back as one end of the period.
        date = new QLabel(g);
        date->setObjectName(QStringLiteral("lblData") + suffix);
        date->hide();
        return g;
    };
    grpInizio = makeGroup(QStringLiteral("grpInizio"), QStringLiteral(" Data inizio intervallo: "),
                          24, txtGiornoInizio, txtMeseInizio, lblAnnoInizio, lblDataInizio,
                          QStringLiteral("Inizio"), QStringLiteral("inizio intervallo"));
    grpFine = makeGroup(QStringLiteral("grpFine"), QStringLiteral(" Data fine intervallo: "), 416,
                        txtGiornoFine, txtMeseFine, lblAnnoFine, lblDataFine,
                        QStringLiteral("Fine"), QStringLiteral("fine intervallo"));

    lblAttendere = label(pan, QStringLiteral("Caricamento riepilogo in corso. Attendere..."),
                         QRect(24, 470, 500, 26), QStringLiteral("lblAttendere"));
    lblAttendere->setFont(QFont(QStringLiteral("Verdana"), 11, QFont::Bold));
    lblAttendere->setStyleSheet(QStringLiteral("color: #B22222;"));
    lblAttendere->hide();

    btnVisualizza = new QPushButton(QStringLiteral("Visualizza riepilogo"), pan);
    btnVisualizza->setObjectName(QStringLiteral("btnVisualizza"));
    btnVisualizza->setGeometry(416, 540, 220, 40);
    btnEsci = new QPushButton(QStringLiteral("Esci"), pan);
    btnEsci->setObjectName(QStringLiteral("btnEsci"));
    btnEsci->setGeometry(656, 540, 140, 40);
    // In the free space left of the two buttons, so that no control of the window moves.
    btnAndamento = new QPushButton(QStringLiteral("&Andamento delle spese..."), pan);
    btnAndamento->setObjectName(QStringLiteral("btnAndamento"));
    btnAndamento->setAccessibleName(QStringLiteral("Andamento delle spese"));
    btnAndamento->setGeometry(24, 540, 260, 40);
    for (QPushButton *b : {btnVisualizza, btnEsci, btnAndamento}) {
        b->setFont(QFont(QStringLiteral("Verdana"), 10, QFont::Bold));
        b->setCursor(Qt::PointingHandCursor);
    }

    // The pressed signal comes before clicked, so the wait notice is already up when the click
    // handler starts the checks and the reading of the archive.
    connect(btnVisualizza, &QPushButton::pressed, this, &TfrmMenuRiepCosti::btnVisualizzaMouseDown);
    connect(btnVisualizza, &QPushButton::clicked, this, &TfrmMenuRiepCosti::btnVisualizzaClick);
    connect(btnEsci, &QPushButton::clicked, this, &TfrmMenuRiepCosti::btnEsciClick);
    connect(btnAndamento, &QPushButton::clicked, this, &TfrmMenuRiepCosti::btnAndamentoClick);

    for (QWidget *w : {static_cast<QWidget *>(txtAnno), static_cast<QWidget *>(txtEsecutore),
                       static_cast<QWidget *>(txtCCP)})
        w->installEventFilter(this);
    // A key or focus event can be watched on the combo box or on the line edit inside it, so both
    // get the filter, and the code that identifies a box compares against both.
    for (QComboBox *c : {txtGiornoInizio, txtMeseInizio, txtGiornoFine, txtMeseFine}) {
        c->installEventFilter(this);
        c->lineEdit()->installEventFilter(this);
    }
    // Up to btnVisualizza this is the same sequence that nextInChain gives to Enter; a change to
    // one needs the same change in the other.
    setTabOrder(txtAnno, txtEsecutore);
    setTabOrder(txtEsecutore, txtCCP);
    setTabOrder(txtCCP, txtGiornoInizio);
    setTabOrder(txtGiornoInizio, txtMeseInizio);
    setTabOrder(txtMeseInizio, txtGiornoFine);
    setTabOrder(txtGiornoFine, txtMeseFine);
    setTabOrder(txtMeseFine, btnVisualizza);
    setTabOrder(btnVisualizza, btnEsci);
    setTabOrder(btnEsci, btnAndamento);
}

// Both sides are folded before they are compared, so " MARZO " matches index 2 and returns "03".
// The empty result doubles as the test for a valid month in txtMeseExit and in compose.
QString TfrmMenuRiepCosti::monthNumber(const QString &monthText) {
    const QString m = text::lowerAscii(text::trim(monthText));
    for (int i = 0; i < kMonths.size(); ++i)
        if (m == text::lowerAscii(kMonths[i]))
            return QStringLiteral("%1").arg(i + 1, 2, 10, QLatin1Char('0'));
    return {};
}

// A spontaneous show comes from the window system, for instance when a minimised window is
// restored. Only a show made by the program resets the criteria, so restoring keeps what was
// typed.
void TfrmMenuRiepCosti::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TfrmMenuRiepCosti::FormShow() {
    txtEsecutore->clear();
    txtCCP->clear();
    for (QComboBox *c : {txtGiornoInizio, txtMeseInizio, txtGiornoFine, txtMeseFine})
        clearDropDown(c);
    txtAnno->setText(QString::number(appclock::today().year()).rightJustified(4, u'0'));
    // Setting the text from code releases no key, so the year labels have to be brought up to date
    // by hand.
    txtAnnoKeyUp();
    txtEsecutore->setFocus();
}

void TfrmMenuRiepCosti::closeEvent(QCloseEvent *event) {
    // The screen is only hidden: the main menu comes back.
    QWidget::closeEvent(event);
    windowSet().show(Screen::Menu);
}

// Goes through closeEvent, so this button brings the main menu back just as closing the window
// does.
void TfrmMenuRiepCosti::btnEsciClick() {
    close();
}

// The labels are more than decoration: compose takes the year of both dates from them and not from
// the box, so they must follow each change of txtAnno.
void TfrmMenuRiepCosti::txtAnnoKeyUp() {
    const QString year = text::trim(txtAnno->text());
    lblAnnoInizio->setText(year);
    lblAnnoFine->setText(year);
}

// Catches changes that came without a key release in the box, such as text pasted with the mouse.
void TfrmMenuRiepCosti::txtAnnoExit() {
    txtAnnoKeyUp();
}

// Keeps exactly two ASCII digits from 01 to 31: "05" stays, while "5", "32" and "ab" are cleared.
// The size is tested first because at(1) needs a second character, and the limit of 128 shuts out
// the digits of other scripts that isDigit accepts. The length of the month plays no part here;
// runChecks tests the whole date.
void TfrmMenuRiepCosti::txtGiornoExit(QComboBox *day) {
    const QString d = text::trim(day->currentText());
    const bool ok = d.size() == 2 && d.at(0).isDigit() && d.at(1).isDigit() &&
                    d.at(0).unicode() < 128 && d.at(1).unicode() < 128 && d.toInt() >= 1 &&
                    d.toInt() <= 31;
    if (!ok)
        clearDropDown(day);
}

// Text that is not one of the twelve names is removed on leaving, so runChecks later reports the
// month as missing.
void TfrmMenuRiepCosti::txtMeseExit(QComboBox *month) {
    if (monthNumber(month->currentText()).isEmpty())
        clearDropDown(month);
}

// Accepts a combo box or its inner line edit as the same stop, and gives null for an object
// outside the chain.
QWidget *TfrmMenuRiepCosti::nextInChain(QObject *watched) const {
    auto is = [watched](QComboBox *c) { return watched == c || watched == c->lineEdit(); };
    if (watched == txtAnno)
        return txtEsecutore;
    if (watched == txtEsecutore)
        return txtCCP;
    if (watched == txtCCP)
        return txtGiornoInizio;
    if (is(txtGiornoInizio))
        return txtMeseInizio;
    if (is(txtMeseInizio))
        return txtGiornoFine;
    if (is(txtGiornoFine))
        return txtMeseFine;
    if (is(txtMeseFine))
        return btnVisualizza;
    return nullptr;
}

// Decides whether a key press is swallowed (true) or reaches the box (false). The order of the
// tests matters: Tab and Enter are settled before the year box and the drop-downs turn away the
// keys they do not take.
bool TfrmMenuRiepCosti::filterKey(QObject *watched, QKeyEvent *key) {
    // Tab and Shift+Tab move on from every box, the filtered year and drop-downs included:
    // swallowing them would trap the keyboard.
    if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)
        return false;
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        if (QWidget *next = nextInChain(watched))
            next->setFocus(Qt::TabFocusReason);
        // Enter is consumed even when there is no next box, so it has no other effect in these
        // fields.
        return true;
    }
    if (watched == txtAnno) {
        switch (key->key()) {
        case Qt::Key_Backspace:
        case Qt::Key_Delete:
        case Qt::Key_Left:
        case Qt::Key_Right:
            return false;
        default:
            break;
        }
        // One character from 0 to 9 gets through. A key without text, or a shortcut whose text is
        // a control character, fails the test and is swallowed.
        const QString t = key->text();
        return !(t.size() == 1 && t.at(0) >= u'0' && t.at(0) <= u'9');
    }
    if (watched == txtEsecutore || watched == txtCCP)
        return false;
    // The drop-downs take no typing: the value is picked from the list. The keys that open
    // the list still do, since opening it is the way to pick.
    if (key->key() == Qt::Key_F4 || ((key->modifiers() & Qt::AltModifier) &&
                                     (key->key() == Qt::Key_Down || key->key() == Qt::Key_Up)))
        return false;
    // Reached only for the drop-downs, so letters, digits and plain arrow keys stop here and
    // cannot alter the value.
    return true;
}

// Returning true for a key press keeps it from the watched box. Key releases and focus changes are
// only observed and then passed on.
bool TfrmMenuRiepCosti::eventFilter(QObject *watched, QEvent *event) {
    switch (event->type()) {
    case QEvent::KeyPress:
        return filterKey(watched, static_cast<QKeyEvent *>(event));
    case QEvent::KeyRelease:
        // The year is copied on release because at the key press the box does not hold the new
        // text yet.
        if (watched == txtAnno)
            txtAnnoKeyUp();
        break;
    case QEvent::FocusOut: {
        // Opening a drop-down list or a context menu also takes the focus away. The user has not
        // left the box then, so its content is not judged yet.
        if (static_cast<QFocusEvent *>(event)->reason() == Qt::PopupFocusReason)
            break;
        if (watched == txtAnno) {
            txtAnnoExit();
            break;
        }
        for (QComboBox *c : {txtGiornoInizio, txtGiornoFine})
            if (watched == c || watched == c->lineEdit())
                txtGiornoExit(c);
        for (QComboBox *c : {txtMeseInizio, txtMeseFine})
            if (watched == c || watched == c->lineEdit())
                txtMeseExit(c);
        break;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void TfrmMenuRiepCosti::btnVisualizzaMouseDown() {
    lblAttendere->show();
    // Draws the notice at once. An ordinary update would wait for the event loop, which does not
    // run while the click handler is reading the archive.
    lblAttendere->repaint();
}

// Common end of a refused check: the notice shown by the press is taken down and the focus goes to
// the box to correct. With null the focus stays where it is.
void TfrmMenuRiepCosti::failStep(QWidget *focus) {
    lblAttendere->hide();
    if (focus)
        focus->setFocus();
}

// Stops at the first failure, so one click gives at most one message. Later steps lean on earlier
// ones: the dates are composed only once the four boxes are filled, and compared only once both
// exist. On success lblDataInizio and lblDataFine hold the period.
bool TfrmMenuRiepCosti::runChecks() {
    lblDataInizio->clear();
    lblDataFine->clear();
    if (txtAnno->text().size() != 4) {
        seams::warning(
            this, QStringLiteral("Attenzione: indicare l'anno solare utilizzando quattro cifre."));
        failStep(txtAnno);
        return false;
    }
    // Listed from the start day to the end month, so the first blank box in that order is the one
    // reported and focused.
    const struct {
        QComboBox *box;
        const char *text;
    } required[] = {
        {txtGiornoInizio, "Attenzione: indicare il giorno di inizio intervallo selezionandolo "
                          "dall'elenco a cascata."},
        {txtMeseInizio, "Attenzione: indicare il mese di inizio intervallo selezionandolo "
                        "dall'elenco a cascata."},
        {txtGiornoFine, "Attenzione: indicare il giorno di fine intervallo selezionandolo "
                        "dall'elenco a cascata."},
        {txtMeseFine, "Attenzione: indicare il mese di fine intervallo selezionandolo "
                      "dall'elenco a cascata."},
    };
    for (const auto &r : required) {
        if (text::trim(r.box->currentText()).isEmpty()) {
            seams::warning(this, QString::fromUtf8(r.text));
            failStep(r.box);
            return false;
        }
    }
    // Builds the "dd/mm/yyyy" text the criteria expect: "05", "Marzo" and a year label of "2024"
    // give "05/03/2024". An unknown month gives an empty text instead of a date with a gap.
    auto compose = [](QComboBox *day, QComboBox *month, QLabel *year) {
        const QString m = monthNumber(month->currentText());
        if (m.isEmpty())
            return QString();
        return text::trim(day->currentText()) + u'/' + m + u'/' + text::trim(year->text());
    };
    // Composes one end of the period into its label; false (after the message) when that
    // date does not exist.
    auto composeExisting = [&](QComboBox *day, QComboBox *month, QLabel *year, QLabel *target,
                               const QString &which) {
        target->setText(compose(day, month, year));
        const QString date = text::trim(target->text());
        if (datetext::parse(date))
            return true;
        seams::plain(this, QStringLiteral("Attenzione: la data ") + date + QStringLiteral(" di ") +
                               which + QStringLiteral(" intervallo non esiste.") + kBlankLine +
                               kValidDate);
        failStep(day);
        return false;
    };
    // The end date is tried only after the start date has passed. This is where a day such as 31
    // with "Aprile" is refused, since each box on its own accepts its value.
    if (!composeExisting(txtGiornoInizio, txtMeseInizio, lblAnnoInizio, lblDataInizio,
                         QStringLiteral("inizio")) ||
        !composeExisting(txtGiornoFine, txtMeseFine, lblAnnoFine, lblDataFine,
                         QStringLiteral("fine")))
        return false;
    const QString start = text::trim(lblDataInizio->text());
    const QString end = text::trim(lblDataFine->text());
    // Both texts have just been parsed successfully, so the results can be dereferenced. Comparing
    // the texts would go wrong: "05/03/2024" sorts before "10/01/2024" although March is later.
    // Equal dates pass and give a period of one day.
    if (*datetext::parse(start) > *datetext::parse(end)) {
        seams::plain(this,
                     QStringLiteral("Attenzione: la data di fine intervallo (") + end +
                         QStringLiteral(") non pu\u00f2 essere anteriore a quella di inizio "
                                        "intervallo (") +
                         start + QStringLiteral(").") + kBlankLine +
                         QStringLiteral("Per poter visualizzare il riepilogo \u00e8 necessario "
                                        "indicare un intervallo di tempo valido."));
        failStep(nullptr);
        return false;
    }
    return true;
}

// Independent of the statement: the criteria on the screen are neither checked nor handed over.
void TfrmMenuRiepCosti::btnAndamentoClick() {
    tools::open(QStringLiteral("btnAndamento"), this);
}

void TfrmMenuRiepCosti::btnVisualizzaClick() {
    try {
        if (!runChecks())
            return;
        auto *statementWindow = new TfrmRiepCosti(this);
        // Must come before the window is shown, because its first show computes the statement. The
        // values follow the field order of StatementCriteria: payer, bill type, start, end. The
        // two filters go in untrimmed, as that type requires.
        statementWindow->setCriteria(
            {txtEsecutore->text(), txtCCP->text(), lblDataInizio->text(), lblDataFine->text()});
        seams::runModal(statementWindow);
        // The window is a child of this screen, so without the delete each statement opened would
        // stay in memory until the screen itself is destroyed.
        delete statementWindow;
        lblAttendere->hide();
    } catch (const std::exception &) {
        // The notice goes before the message appears, so it does not claim that loading is still
        // going on. Any standard exception from the checks or the statement window ends in this
        // one message.
        lblAttendere->hide();
        seams::plain(this,
                     QStringLiteral("Attenzione: il file di archivio non risulta accessibile."));
    }
}
