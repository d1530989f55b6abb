#include "editor/TfrmBolletta.h"

#include "base/Clock.h"
#include "app/WindowSet.h"
#include "archive/Amount.h"
#include "archive/Archive.h"
#include "archive/DateText.h"
#include "archive/Duplicates.h"
#include "archive/FolderLock.h"
#include "archive/ProgramFolder.h"
#include "archive/Text.h"
#include "backup/Changes.h"
#include "archive/SaveRules.h"
#include "editor/EditorLayout.h"
#include "editor/TfrmCalendario.h"
#include "media/Photo.h"
#include "media/TfrmAllegaCartella.h"
#include "media/TfrmWebCam.h"
#include "media/TfrmZoom.h"
#include "printing/TfrmAnteprimaPrev.h"
#include "sync/Base.h"
#include "sync/FolderWatch.h"
#include "printing/TfrmStampaBol.h"
#include "trend/Unusual.h"
#include "ui/KeyAccess.h"
#include "ui/PhotoSaveDialog.h"
#include "ui/ScreenFrame.h"
#include "ui/Seams.h"
#include "ui/Tools.h"

#include <QAction>
#include <QCloseEvent>
#include <QDialog>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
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

const QString kArchiveError =
    QStringLiteral("Attenzione: il sistema non permette di accedere all'archivio.\n\r\n\r"
                   "Accertarsi di possedere i privilegi di scrittura nella cartella di "
                   "installazione del programma.");
const QString kArchiveEmpty = QStringLiteral("L'archivio non contiene nessuna scheda.");
using editorlayout::kReadyHint;

// The question when the checks before a save could not read the archive.
QString checksUnread(const QString &why) {
    return QStringLiteral("Attenzione: non è stato possibile leggere l'archivio per controllare "
                          "se la scheda corrente ripete una bolletta già registrata o se il suo "
                          "importo è insolito (%1).\r\n\r\nSalvare comunque la scheda "
                          "corrente?")
        .arg(why);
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

    // The import of bills and invoices has no button here, so that no control moves: a
    // shortcut, the background's context menu and such files dropped anywhere on the editor
    // open it. Named as the main menu's tool is.
    actImporta = new QAction(QStringLiteral("Importa bollette..."), this);
    actImporta->setObjectName(QStringLiteral("actImporta"));
    actImporta->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_I));
    actImporta->setShortcutContext(Qt::WindowShortcut);
    addAction(actImporta);
    setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(actImporta, &QAction::triggered, this,
            [this] { tools::open(QStringLiteral("btnImporta"), this); });
    setAcceptDrops(true);
    installEventFilter(this); // activation moves the highlight with the focus
}

void TfrmBolletta::dragEnterEvent(QDragEnterEvent *e) {
    tools::acceptDrag(e);
}

void TfrmBolletta::dropEvent(QDropEvent *e) {
    tools::takeDrop(this, e);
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
    if (!isVisible())
        windowSet().show(Screen::Editor);
    putFields(card);
    lblPosizione->clear();
    showPlaceholder();
    // The hint of a control pointed at before the other window came up is stale for this card.
    panInfo->setText(kReadyHint);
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
        panInfo->setText(kReadyHint);
        // The box that will take the keys shows its highlight from the start, and the window
        // asks for the keyboard (a desktop without a window manager gives it to no one).
        syncHighlights();
        activateWindow();
    }
}

void TfrmBolletta::closeEvent(QCloseEvent *e) {
    e->accept();
    windowSet().show(Screen::Menu);
}

void TfrmBolletta::btnEsciClick() {
    windowSet().show(Screen::Menu);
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
    if (const auto failed = saverules::firstFailure(cardFromControls())) {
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
    const int year = appclock::today().year();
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
    // Checks that could not read the archive are told, not skipped in silence; an archive
    // that does not even open is told as a failed save.
    if (!check.ok) {
        if (!openArchive()) {
            seams::error(this, kArchiveError);
            return;
        }
        if (!seams::confirmNoByDefault(this, checksUnread(check.error)))
            return;
    }
    // A slip of the comma is the likely answer: Enter keeps the card back, and the amount is
    // offered whole for retyping.
    if (check.unusual && !seams::confirmNoByDefault(this, unusual::question(*check.unusual))) {
        txtImporto->setFocus();
        txtImporto->selectAll();
        syncHighlights();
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
                char record[kRecordSize];
                card.encode(record);
                if (auto *watch = syncing::FolderWatch::current())
                    watch->noteWritten(*position, record);
                photoWritten = savePhotoByPosition();
                // A merge of a synchronised folder tells this computer's cards and photos from
                // the other's by it.
                syncing::noteWrittenHere(programfolder::path(), *position, record, photoWritten);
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

void TfrmBolletta::runDialog(QDialog *dialog, const std::function<void()> &onAccepted) {
    QPointer<QDialog> guard(dialog);
    seams::runModal(dialog);
    // The dialog's own verdict: only its accepting button hands something back.
    if (guard && guard->result() == QDialog::Accepted && onAccepted)
        onAccepted();
    delete guard.data();
}

void TfrmBolletta::btnTrovaClick() {
    tools::open(QStringLiteral("frmTrovaBollette"), this);
}

attachments::Slots TfrmBolletta::attachmentSlots() const {
    return {attachments::Slot{lblFile01->text(), lblDesc01->text()},
            attachments::Slot{lblFile02->text(), lblDesc02->text()},
            attachments::Slot{lblFile03->text(), lblDesc03->text()}};
}

void TfrmBolletta::btnAllegatiClick() {
    auto *d = new TfrmAllegaCartella(this);
    d->lblMemory->setText(QStringLiteral("bolletta"));
    d->showSlots(attachmentSlots());
    const QStringList before = {lblFile01->text(), lblFile02->text(), lblFile03->text()};
    runDialog(d, [&] {
        const attachments::Slots chosen = d->chosenSlots();
        QLabel *files[3] = {lblFile01, lblFile02, lblFile03};
        QLabel *descriptions[3] = {lblDesc01, lblDesc02, lblDesc03};
        for (int i = 0; i < 3; ++i) {
            files[i]->setText(chosen[i].file);
            descriptions[i]->setText(chosen[i].description);
        }
    });
    // Only "Applica e chiudi" changes the labels: documents newly named there are read.
    QStringList added;
    for (const QString &name : {lblFile01->text(), lblFile02->text(), lblFile03->text()})
        if (!name.isEmpty() && !before.contains(name))
            added << name;
    scanDocumentsForCode(added);
}

sheet::SheetValues TfrmBolletta::sheetValues() const {
    return sheet::valuesOf(cardFromControls(), imgFoto->image());
}

void TfrmBolletta::btnAnteprimaClick() {
    runDialog(new TfrmAnteprimaPrev(this, sheetValues()));
}

void TfrmBolletta::btnStampaClick() {
    runDialog(new TfrmStampaBol(this, sheetValues()));
}

void TfrmBolletta::btnScadenzeClick() {
    tools::open(QStringLiteral("frmSospesi"), this);
}
void TfrmBolletta::btnScaduteClick() {
    tools::open(QStringLiteral("frmScadute"), this);
}
void TfrmBolletta::btnEsportaClick() {
    tools::open(QStringLiteral("frmExpBollette"), this);
}
void TfrmBolletta::btnAcquisisciFotoClick() {
    const qint64 before = imgFoto->image().cacheKey();
    auto *d = new TfrmWebCam(this);
    runDialog(d, [&] { imgFoto->setImage(d->picture()); });
    if (imgFoto->image().cacheKey() != before) // imported into the card
        scanPictureForCode(imgFoto->image());
}

void TfrmBolletta::btnZoomFotoClick() {
    auto *d = new TfrmZoom(this);
    d->imgFoto->setImage(imgFoto->image());
    runDialog(d);
}

void TfrmBolletta::btnGuidaClick() {
    tools::open(QStringLiteral("frmGuida.bolletta"), this);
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
    const QString path = photodialog::askJpegPath(this);
    if (path.isEmpty())
        return;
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
