/*
 * Builds the window that edits a card's three attachment slots and answers its buttons. The opener
 * is expected to set the tag in lblMemory, fill the boxes with showSlots() and, after acceptance,
 * read them with chosenSlots(). One set of handlers serves the three rows, told apart by a slot
 * number from 1 to 3. A change to a name box, from code or a button, passes through
 * txtFileChange(), which reduces the name to its bare form and sets the open button. Browsing
 * writes to the folder at once, so cancelling drops the names but leaves the copied documents.
 */
#include "media/TfrmAllegaCartella.h"

#include "archive/Text.h"
#include "media/Attachments.h"
#include "media/MediaArtwork.h"
#include "media/MediaWidgets.h"
#include "ui/KeyAccess.h"
#include "ui/PictureBox.h"
#include "ui/ScreenFrame.h"
#include "ui/Seams.h"
#include "ui/TMisc.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>

namespace {

const QSize kClient(634, 534);
// The tag lblMemory must hold, once trimmed, for btnApplicaClick() to accept the window.
const QString kCallerEditor = QStringLiteral("bolletta");
const QString kReplaceQuestion = QStringLiteral(
    "Attenzione: nella cartella dei documenti allegati è presente un file con lo stesso nome."
    "\r\n\r\nSi vuole sovrascrivere il file esistente?");
// Descriptions longer than a card's field could hold would be cut at the save.
constexpr int kDescriptionLength = 250;

QLabel *label(QWidget *parent, const QString &name, const QString &caption, QPoint at) {
    auto *l = new QLabel(caption, parent);
    l->setObjectName(name);
    l->move(at);
    l->adjustSize();
    return l;
}

QLineEdit *edit(QWidget *parent, const QString &name, QRect geometry) {
    auto *e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setGeometry(geometry);
    return e;
}

QString nn(int slot) {
    return QStringLiteral("%1").arg(slot, 2, 10, QLatin1Char('0'));
}

} // namespace

using mediawidgets::button;

TfrmAllegaCartella::TfrmAllegaCartella(QWidget *owner) : QDialog(owner) {
    // Registers the resources holding the pictures, which linking from a static library may not do
    // by itself; it must run before any artwork is rendered.
    Q_INIT_RESOURCE(cartuvia);
    setObjectName(QStringLiteral("frmAllegaCartella"));
    setWindowTitle(QStringLiteral(" Allega file"));
    // With only the title hint the bar has no close button, so the user leaves through the
    // window's own buttons or Esc.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(kClient);

    auto *back = new GradientBackground(this, QColor(0xd3, 0xd3, 0xd3), Qt::white);
    back->setGeometry(QRect(QPoint(0, 0), kClient));

    imgBanner = new PictureBox(back, QStringLiteral("imgBanner"));
    imgBanner->setGeometry(0, 0, kClient.width(), 84);
    imgBanner->setArtwork([size = imgBanner->size()](qreal ratio) {
        return mediaart::render(mediaart::kAllegati, size, ratio);
    });
    imgBanner->setAccessibleName(QStringLiteral("Allega file"));

    lblMemory = new QLabel(back);
    lblMemory->setObjectName(QStringLiteral("lblMemory"));
    lblMemory->hide();

    QLabel *nameLabels[3], *descLabels[3];
    QLineEdit *files[3], *descs[3];
    PictureBox *clears[3];
    QPushButton *browse[3], *open[3];
    for (int i = 0; i < 3; ++i) {
        const int slot = i + 1;
        // Rows start at 96, 224 and 352; the last panel ends at 468, clear of the buttons at 488.
        const int top = 96 + i * 128;
        new ShapeRect(back, QStringLiteral("shpSlot") + nn(slot), QRect(20, top, 594, 116),
                      QColor(0xdc, 0xea, 0xf8), QColor(0xc6, 0xdc, 0xf3), QColor(0x9c, 0xb8, 0xd8));
        // Odd numbers go to the name captions and even ones to the descriptions: the second row
        // gets lblCampo03 and lblCampo04.
        nameLabels[i] =
            label(back, QStringLiteral("lblCampo") + nn(2 * i + 1),
                  QStringLiteral("Nome %1° file allegato:").arg(slot), QPoint(32, top + 8));
        files[i] = edit(back, QStringLiteral("txtFile") + nn(slot), QRect(32, top + 28, 338, 26));
        // Read-only to the keyboard; browsing, clearing and showSlots() still change the text and
        // so raise textChanged.
        files[i]->setReadOnly(true);
        QPalette grey = files[i]->palette();
        grey.setColor(QPalette::Text, QColor(0x6d, 0x6d, 0x6d));
        files[i]->setPalette(grey);
        clears[i] = new PictureBox(back, QStringLiteral("imgCancella") + nn(slot));
        clears[i]->setGeometry(376, top + 30, 22, 22);
        clears[i]->setArtwork([](qreal ratio) {
            return mediaart::render(mediaart::kCancella, QSize(22, 22), ratio);
        });
        clears[i]->setClickable(true);
        clears[i]->setToolTip(QStringLiteral("Svuota il nome del file"));
        browse[i] = button(back, QStringLiteral("btnSfoglia") + nn(slot),
                           QStringLiteral("Sfoglia..."), QRect(408, top + 27, 96, 28));
        open[i] = button(back, QStringLiteral("btnApri") + nn(slot), QStringLiteral("Apri"),
                         QRect(510, top + 27, 92, 28));
        // Must start disabled: setting an empty name in an empty box changes nothing, so
        // textChanged would not fire to disable it.
        open[i]->setEnabled(false);
        descLabels[i] =
            label(back, QStringLiteral("lblCampo") + nn(2 * i + 2),
                  QStringLiteral("Descrizione %1° file allegato:").arg(slot), QPoint(32, top + 60));
        descs[i] = edit(back, QStringLiteral("txtDesc") + nn(slot), QRect(32, top + 80, 552, 26));
        // This binds showSlots() too, as QLineEdit also cuts a longer text set from code.
        descs[i]->setMaxLength(kDescriptionLength);

        // Three slots of the same captions: the names say which file.
        keyaccess::nameByCaption(nameLabels[i], files[i]);
        keyaccess::nameByCaption(descLabels[i], descs[i]);
        clears[i]->setAccessibleName(QStringLiteral("Svuota il nome del %1° file").arg(slot));
        browse[i]->setAccessibleName(QStringLiteral("Sfoglia per il %1° file").arg(slot));
        open[i]->setAccessibleName(QStringLiteral("Apri il %1° file").arg(slot));

        connect(browse[i], &QPushButton::clicked, this, [this, slot] { btnSfogliaClick(slot); });
        connect(open[i], &QPushButton::clicked, this, [this, slot] { btnApriClick(slot); });
        connect(clears[i], &PictureBox::clicked, this, [this, slot] { imgCancellaClick(slot); });
        // The handler reaches the box and its open button through members assigned after the loop,
        // so no text may be set on a name box before then.
        connect(files[i], &QLineEdit::textChanged, this, [this, slot] { txtFileChange(slot); });
    }
    lblCampo01 = nameLabels[0];
    lblCampo03 = nameLabels[1];
    lblCampo05 = nameLabels[2];
    lblCampo02 = descLabels[0];
    lblCampo04 = descLabels[1];
    lblCampo06 = descLabels[2];
    txtFile01 = files[0];
    txtFile02 = files[1];
    txtFile03 = files[2];
    txtDesc01 = descs[0];
    txtDesc02 = descs[1];
    txtDesc03 = descs[2];
    imgCancella01 = clears[0];
    imgCancella02 = clears[1];
    imgCancella03 = clears[2];
    btnSfoglia01 = browse[0];
    btnSfoglia02 = browse[1];
    btnSfoglia03 = browse[2];
    btnApri01 = open[0];
    btnApri02 = open[1];
    btnApri03 = open[2];

    btnApplica = button(back, QStringLiteral("btnApplica"), QStringLiteral("Applica e chiudi"),
                        QRect(352, 488, 150, 32));
    btnAnnulla = button(back, QStringLiteral("btnAnnulla"), QStringLiteral("Annulla"),
                        QRect(510, 488, 104, 32));
    connect(btnApplica, &QPushButton::clicked, this, &TfrmAllegaCartella::btnApplicaClick);
    connect(btnAnnulla, &QPushButton::clicked, this, &TfrmAllegaCartella::btnAnnullaClick);

    // Centred on the screen rather than on the editor.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    // The name boxes are read-only: typing starts in the first description.
    txtDesc01->setFocus();
}

// Expects a slot from 1 to 3; a number other than 1 or 2 yields the third box.
QLineEdit *TfrmAllegaCartella::fileBox(int slot) const {
    return slot == 1 ? txtFile01 : slot == 2 ? txtFile02 : txtFile03;
}

QLineEdit *TfrmAllegaCartella::descriptionBox(int slot) const {
    return slot == 1 ? txtDesc01 : slot == 2 ? txtDesc02 : txtDesc03;
}

void TfrmAllegaCartella::showSlots(const attachments::Slots &shown) {
    for (int slot = 1; slot <= 3; ++slot) {
        // Slots count from 1 and the array from 0. Setting the text runs txtFileChange(), so a
        // name with a folder part is already bare when this line returns.
        fileBox(slot)->setText(text::trim(shown[slot - 1].file));
        descriptionBox(slot)->setText(text::trim(shown[slot - 1].description));
    }
}

// Only trims, since txtFileChange() has already removed folder parts. It reads the boxes as they
// stand, whether or not the window was accepted, so the caller must check the dialog's result
// first.
attachments::Slots TfrmAllegaCartella::chosenSlots() const {
    attachments::Slots chosen;
    for (int slot = 1; slot <= 3; ++slot)
        chosen[slot - 1] = {text::trim(fileBox(slot)->text()),
                            text::trim(descriptionBox(slot)->text())};
    return chosen;
}

QPushButton *TfrmAllegaCartella::openButton(int slot) const {
    return slot == 1 ? btnApri01 : slot == 2 ? btnApri02 : btnApri03;
}

void TfrmAllegaCartella::btnSfogliaClick(int slot) {
    seams::FileDialogRequest request;
    request.title = QStringLiteral("Selezionare il file da allegare:");
    request.filter = QStringLiteral("Tutti i file (*)");
    const QString source = seams::fileDialog(this, request);
    if (source.isEmpty())
        return;
    const QString name = QFileInfo(source).fileName();
    fileBox(slot)->setText(name);
    // Every failure is silent: the slot keeps the name, as the user chose it.
    attachments::copyIn(source, name, [this] { return seams::confirm(this, kReplaceQuestion); });
}

void TfrmAllegaCartella::btnApriClick(int slot) {
    // An empty name is refused here as well as by the disabled button, because this public slot
    // can be called directly.
    const QString name = attachments::bareName(fileBox(slot)->text());
    if (name.isEmpty())
        return;
    TMisc::Open(attachments::openText(name));
}

void TfrmAllegaCartella::imgCancellaClick(int slot) {
    // Empties only the name: the document stays in the folder, which other cards share, and the
    // description is kept. The change disables the open button.
    fileBox(slot)->clear();
}

void TfrmAllegaCartella::txtFileChange(int slot) {
    QLineEdit *box = fileBox(slot);
    // A slot names a document of the folder only: a name that arrives with a folder part (a
    // damaged or foreign archive) is shown, opened and handed back as its bare file name.
    const QString trimmed = text::trim(box->text());
    // "docs/a.pdf" becomes "a.pdf" and "docs/" becomes empty. The comparison uses the trimmed
    // text, so outer blanks alone do not rewrite the box.
    const QString bare = attachments::bareName(trimmed);
    if (bare != trimmed) {
        box->setText(bare); // comes back here once with the bare name
        // The nested call has already set the open button for the bare name, so this outer one
        // stops.
        return;
    }
    openButton(slot)->setEnabled(!bare.isEmpty());
}

void TfrmAllegaCartella::btnApplicaClick() {
    // With another tag the click does nothing and the window stays open, leaving Annulla or Esc as
    // the way out.
    if (text::trim(lblMemory->text()) != kCallerEditor)
        return;
    accept();
}

void TfrmAllegaCartella::btnAnnullaClick() {
    reject();
}
