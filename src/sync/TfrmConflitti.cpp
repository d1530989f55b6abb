/*
 * Shows what a merge of the archive's conflict copies would do, collects the user's answers and
 * runs the merge. refresh() reads a plan and fills the list; selecting a row makes showChoice()
 * lay out the two versions of that card, and the controls below write into m_choices, which
 * updateState() measures against the plan to enable the merge button. btnUnisciClick() hands a
 * copy of those choices to a worker thread, then reads a new plan. Two flags order this: m_filling
 * tells handlers that a widget is being set by the code and not by the user, and m_busy marks a
 * merge in progress.
 */
#include "sync/TfrmConflitti.h"

#include "archive/ProgramFolder.h"
#include "ui/DialogFrame.h"
#include "ui/ScreenFrame.h"
#include "ui/Seams.h"
#include "ui/Tools.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QThread>
#include <QTreeWidget>
#include <QtConcurrent/QtConcurrentRun>

namespace {

using syncing::Action;
using syncing::Pick;

// The names a person knows the fields by, in the record's order, and the photo.
const char *const kFieldNames[] = {"Conto corrente",
                                   "Importo",
                                   "Intestatario",
                                   "Causale",
                                   "Codice contratto",
                                   "Codice POD/PDR",
                                   "Esecutore",
                                   "Codice cliente",
                                   "Codice migrazione",
                                   "Tipo bolletta",
                                   "Fattura",
                                   "Data fattura",
                                   "Ufficio",
                                   "Note",
                                   "Scadenza",
                                   "Preavviso",
                                   "Data pagamento",
                                   "Timbro",
                                   "Pagato",
                                   "1° file allegato",
                                   "2° file allegato",
                                   "3° file allegato",
                                   "1° descrizione",
                                   "2° descrizione",
                                   "3° descrizione",
                                   "Foto"};

// The text doubles as accessible name and the description as tooltip, so a screen reader gets what
// the mouse shows.
QPushButton *makeButton(QWidget *parent, const char *name, const QString &text, QRect geometry,
                        const QString &description) {
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    b->setGeometry(geometry);
    b->setAccessibleName(text);
    b->setAccessibleDescription(description);
    b->setToolTip(description);
    // Push buttons in a QDialog are auto-default unless told otherwise; without this, Enter
    // pressed elsewhere in the window could start the merge or overwrite a card's choices.
    b->setAutoDefault(false);
    return b;
}

// The sentence in the list's second column. Positions come from the plan as it was made, before
// any answer of the user.
QString what(const syncing::Item &item) {
    switch (item.action) {
    case Action::AddedMine:
        return QStringLiteral("Aggiunta su questo computer: resta la scheda %1.")
            .arg(item.minePosition);
    case Action::AddedTheirs:
        return QStringLiteral(
                   "Aggiunta sull'altro computer: diventa la scheda %1, con la sua foto.")
            .arg(item.newPosition);
    case Action::ChangedMine:
        return QStringLiteral("Cambiata su questo computer: si tiene la modifica.");
    case Action::ChangedTheirs:
        return QStringLiteral("Cambiata sull'altro computer: si prende la modifica.");
    case Action::Conflict:
        // Tested before noBase, so a card whose only difference is the photo gets this wording
        // whether or not a base exists. Differing fields of {25} match; {1, 25} fall through to
        // the general text.
        if (item.differing == QList<int>{syncing::kPhotoField})
            return QStringLiteral("Foto diversa nelle due copie: scegliere quale tenere.");
        return item.noBase ? QStringLiteral("Diversa nelle due copie (questo computer non sa "
                                            "quale è cambiata): scegliere.")
                           : QStringLiteral("Cambiata su entrambi i computer: scegliere.");
    case Action::Repeat:
        return QStringLiteral("Aggiunta uguale su entrambi i computer: una sola scheda, la %1.")
            .arg(item.minePosition);
    case Action::NearRepeat:
        return QStringLiteral("Possibile doppione della scheda %1 (stesso conto, importo, "
                              "intestatario e scadenza): diventa la scheda %2.")
            .arg(item.minePosition)
            .arg(item.newPosition);
    }
    // Reached only by a value outside the enum, since each named action returns above. With no
    // default label in the switch, a compiler can still warn when an action is added without its
    // sentence.
    return {};
}

} // namespace

// Builds the widgets at fixed positions, connects them, and fills them last through FormShow(),
// because refresh() touches nearly every control made here.
TfrmConflitti::TfrmConflitti(QWidget *owner) : QDialog(owner) {
    setObjectName(QStringLiteral("frmConflitti"));
    setWindowTitle(QStringLiteral(" Copie in conflitto"));
    setAccessibleName(QStringLiteral("Copie in conflitto"));
    setFixedFrame(this, QSize(860, 620));
    QWidget *back = fillWithGradient(this, QColor(0xB0, 0xC4, 0xDE), Qt::white);

    lblRigo01 = new QLabel(back);
    lblRigo01->setObjectName(QStringLiteral("lblRigo01"));
    lblRigo01->setGeometry(12, 8, 836, 52);
    lblRigo01->setWordWrap(true);

    lstVoci = new QTreeWidget(back);
    lstVoci->setObjectName(QStringLiteral("lstVoci"));
    lstVoci->setAccessibleName(QStringLiteral("Che cosa fa l'unione, scheda per scheda"));
    lstVoci->setGeometry(12, 64, 836, 200);
    lstVoci->setRootIsDecorated(false);
    lstVoci->setUniformRowHeights(true);
    lstVoci->setHeaderLabels({QStringLiteral("Scheda"), QStringLiteral("Che cosa succede")});
    lstVoci->header()->resizeSection(0, 90);
    // Connected while the controls that showChoice() uses do not exist yet. This holds because the
    // list stays empty, and so has no current row to change, until FormShow() at the end.
    connect(lstVoci, &QTreeWidget::currentItemChanged, this, &TfrmConflitti::lstVociChange);

    lblScelta = new QLabel(back);
    lblScelta->setObjectName(QStringLiteral("lblScelta"));
    lblScelta->setGeometry(12, 270, 836, 36);
    lblScelta->setWordWrap(true);

    grdCampi = new QTableWidget(back);
    grdCampi->setObjectName(QStringLiteral("grdCampi"));
    grdCampi->setAccessibleName(QStringLiteral("Le due versioni della scheda, campo per campo"));
    grdCampi->setGeometry(12, 308, 836, 178);
    grdCampi->setColumnCount(3);
    grdCampi->setHorizontalHeaderLabels({QStringLiteral("Campo"),
                                         QStringLiteral("Questa copia (Bollette.pro)"),
                                         QStringLiteral("L'altra copia (la copia in conflitto)")});
    grdCampi->verticalHeader()->hide();
    grdCampi->horizontalHeader()->resizeSection(0, 150);
    grdCampi->horizontalHeader()->resizeSection(1, 330);
    grdCampi->horizontalHeader()->setStretchLastSection(true);
    grdCampi->setSelectionMode(QAbstractItemView::NoSelection);
    grdCampi->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab leaves the grid for the next control instead of walking its cells, which keeps the tab
    // order set below usable from the keyboard.
    grdCampi->setTabKeyNavigation(false);

    chkEntrambe = new QCheckBox(
        QStringLiteral("Tieni entrambe le schede (quella dell'altra copia diventa una scheda "
                       "nuova)"),
        back);
    chkEntrambe->setObjectName(QStringLiteral("chkEntrambe"));
    chkEntrambe->setGeometry(12, 490, 560, 24);
    // Ticking replaces a whole-side answer with Both. Unticking goes back to Unset, which brings
    // the per-field picks into force again, as they are left untouched here; an earlier whole side
    // does not come back. showChoice() then redraws the radios as disabled or enabled.
    connect(chkEntrambe, &QCheckBox::toggled, this, [this](bool on) {
        if (m_filling)
            return;
        if (const syncing::Item *item = selectedConflict()) {
            syncing::Choice &c = m_choices.byPosition[item->minePosition];
            c.whole = on ? Pick::Both : Pick::Unset;
            showChoice();
            updateState();
        }
    });
    // A near repeat is the duplicate rule's question: the card is kept unless the user says it
    // is the same bill.
    chkDoppione = new QCheckBox(back);
    chkDoppione->setObjectName(QStringLiteral("chkDoppione"));
    // Same rectangle as chkEntrambe: showChoice() makes just one of the two visible, by the kind
    // of the selected row.
    chkDoppione->setGeometry(12, 490, 560, 24);
    chkDoppione->hide();
    connect(chkDoppione, &QCheckBox::toggled, this, [this](bool on) {
        if (m_filling)
            return;
        if (const syncing::Item *item = selectedItem();
            item && item->action == Action::NearRepeat) {
            // Keyed by the card's position in the other copy, unlike byPosition, which uses the
            // position here. The button state is not recomputed because a near repeat is kept by
            // default and needs no answer.
            if (on)
                m_choices.dropNear.insert(item->theirsPosition);
            else
                m_choices.dropNear.remove(item->theirsPosition);
        }
    });
    btnTutteMie = makeButton(back, "btnTutteMie", QStringLiteral("Tutta questa copia"),
                             QRect(580, 488, 130, 28),
                             QStringLiteral("Per questa scheda tiene ogni campo di questa copia."));
    btnTutteAltre = makeButton(back, "btnTutteAltre", QStringLiteral("Tutta l'altra copia"),
                               QRect(718, 488, 130, 28),
                               QStringLiteral("Per questa scheda prende ogni campo dell'altra "
                                              "copia."));
    connect(btnTutteMie, &QPushButton::clicked, this, [this] { pickAll(Pick::Mine); });
    connect(btnTutteAltre, &QPushButton::clicked, this, [this] { pickAll(Pick::Theirs); });

    chkPassword = new QCheckBox(
        QStringLiteral("La password è diversa nelle due copie: usa quella dell'altra copia"), back);
    chkPassword->setObjectName(QStringLiteral("chkPassword"));
    chkPassword->setGeometry(12, 520, 600, 24);
    // Needs no m_filling guard: when refresh() clears the box, this writes Mine, which is what the
    // new choices already hold.
    connect(chkPassword, &QCheckBox::toggled, this,
            [this](bool on) { m_choices.store = on ? Pick::Theirs : Pick::Mine; });

    lblStato = new QLabel(back);
    lblStato->setObjectName(QStringLiteral("lblStato"));
    lblStato->setGeometry(12, 548, 836, 22);
    barProgresso = new QProgressBar(back);
    barProgresso->setObjectName(QStringLiteral("barProgresso"));
    barProgresso->setAccessibleName(QStringLiteral("Avanzamento"));
    barProgresso->setGeometry(12, 580, 560, 24);
    // An empty range makes Qt draw a busy indicator with no percentage, as merge() reports no
    // progress.
    barProgresso->setRange(0, 0);
    barProgresso->hide();

    btnUnisci = makeButton(back, "btnUnisci", QStringLiteral("Unisci"), QRect(600, 576, 120, 32),
                           QStringLiteral("Unisce le copie in conflitto all'archivio, dopo una "
                                          "copia di sicurezza di entrambe."));
    btnChiudi = closeButton(this, back, QRect(728, 576, 120, 32));
    connect(btnUnisci, &QPushButton::clicked, this, &TfrmConflitti::btnUnisciClick);

    setTabOrder(lstVoci, grdCampi);
    setTabOrder(grdCampi, chkEntrambe);
    setTabOrder(chkEntrambe, chkDoppione);
    setTabOrder(chkDoppione, btnTutteMie);
    setTabOrder(btnTutteMie, btnTutteAltre);
    setTabOrder(btnTutteAltre, chkPassword);
    setTabOrder(chkPassword, btnUnisci);
    setTabOrder(btnUnisci, btnChiudi);
    centreWindow(this, true);
    // Must stay after the last widget is created, as it reads the plan and fills them all.
    FormShow();
}

void TfrmConflitti::FormShow() {
    refresh();
}

// Starts over from the folder's present state: new plan, empty choices, rebuilt list. Also run
// after each merge attempt, successful or not.
void TfrmConflitti::refresh() {
    const QString folder = programfolder::path();
    m_plan = syncing::plan(folder);
    // Answers are keyed by card positions of one particular plan, so they are dropped with it. The
    // new fingerprint ties the coming answers to this plan, and merge() can refuse them if the
    // folder has changed since.
    m_choices = {};
    m_choices.planned = m_plan.fingerprint;
    // Clearing the list can change its current row while m_plan is already the new one; the flag
    // keeps lstVociChange() from redrawing halfway through.
    m_filling = true;
    lstVoci->clear();
    if (!m_plan.ok) {
        lblRigo01->setText(QStringLiteral("Attenzione: le copie in conflitto non si possono "
                                          "leggere: %1.")
                               .arg(m_plan.error));
    } else if (m_plan.nothingToDo()) {
        lblRigo01->setText(QStringLiteral("Nella cartella non ci sono copie in conflitto."));
    } else {
        QStringList copies;
        for (const syncing::ConflictCopy &c : m_plan.consumed)
            copies << c.path;
        lblRigo01->setText(
            QStringLiteral("Il programma di sincronizzazione ha lasciato copie in conflitto "
                           "(%1): i due computer hanno cambiato l'archivio mentre non si "
                           "vedevano. L'unione tiene tutte le schede di entrambi; prima fa una "
                           "copia di sicurezza di tutte e due le parti.")
                .arg(copies.join(QStringLiteral(", "))));
    }
    // Items go in first and in plan order, so row i of the list is item i. The search for the
    // first conflict below relies on this, so rows of another kind must come after them.
    for (const syncing::Item &item : m_plan.items) {
        auto *row = new QTreeWidgetItem(lstVoci);
        const qint64 shown = item.minePosition ? item.minePosition : item.newPosition;
        // Cards coming from the other copy are labelled with their number there. A near repeat
        // belongs here although its minePosition is set, because that names the card it resembles:
        // card 12 there that resembles card 9 here shows as "altra 12".
        row->setText(0, item.action == Action::AddedTheirs || item.action == Action::NearRepeat
                            ? QStringLiteral("altra %1").arg(item.theirsPosition)
                            : QString::number(shown));
        row->setText(1, what(item));
        // The row was appended to the tree by its constructor, so the count already includes it:
        // the first row stores 0, the second 1.
        row->setData(0, Qt::UserRole, int(lstVoci->topLevelItemCount() - 1));
    }
    for (const syncing::DocumentCopy &d : m_plan.documents) {
        auto *row = new QTreeWidgetItem(lstVoci);
        row->setText(0, QStringLiteral("documento"));
        // Both names go into one arg() call, which replaces in a single pass. With chained calls,
        // a "%2" inside the first file name would be taken for a placeholder.
        row->setText(
            1, QStringLiteral("%1: l'altra versione è tenuta come %2.")
                   .arg(QDir::toNativeSeparators(d.original), QDir::toNativeSeparators(d.keptAs)));
        // No item stands behind a document row; -1 makes selectedItem() return null, so selecting
        // it offers no choice.
        row->setData(0, Qt::UserRole, -1);
    }
    chkPassword->setVisible(m_plan.storeConflict);
    chkPassword->setChecked(false);
    // Cleared before a row is selected below, so that the selection goes through lstVociChange()
    // like one made by the user.
    m_filling = false;
    // The first card to decide is shown first.
    for (int i = 0; i < m_plan.items.size(); ++i)
        if (m_plan.items[i].action == Action::Conflict) {
            lstVoci->setCurrentItem(lstVoci->topLevelItem(i));
            break;
        }
    // Without a conflict the first row is selected, whatever its kind.
    if (!lstVoci->currentItem() && lstVoci->topLevelItemCount() > 0)
        lstVoci->setCurrentItem(lstVoci->topLevelItem(0));
    // Needed for an empty list, where no row change occurs: the grid and its buttons would
    // otherwise keep their former state.
    showChoice();
    updateState();
}

// The plan item behind the current row, or null with no row or a document row. The pointer leads
// into m_plan.items and is valid only until refresh() replaces the plan, so handlers look it up
// anew instead of keeping it.
const syncing::Item *TfrmConflitti::selectedItem() const {
    const QTreeWidgetItem *row = lstVoci->currentItem();
    if (!row)
        return nullptr;
    const int i = row->data(0, Qt::UserRole).toInt();
    return i >= 0 && i < m_plan.items.size() ? &m_plan.items[i] : nullptr;
}

// Narrows the selection to cards that need an answer; the handlers that write to byPosition go
// through it, so no other kind of card gets a choice there.
const syncing::Item *TfrmConflitti::selectedConflict() const {
    const syncing::Item *item = selectedItem();
    return item && item->action == Action::Conflict ? item : nullptr;
}

void TfrmConflitti::lstVociChange() {
    if (!m_filling)
        showChoice();
}

// Rebuilds the lower half for the selected row: the field grid for a conflict, the checkbox for a
// near repeat, an empty grid otherwise. It ends by setting m_filling to false instead of restoring
// it, so it must not be called while refresh() is still filling the list.
void TfrmConflitti::showChoice() {
    m_filling = true;
    // The groups are children of the dialog, not of the grid, so emptying the grid would leave
    // them behind and they would pile up with each selection. The radios belong to the grid, which
    // deletes them with its rows.
    qDeleteAll(m_groups);
    m_groups.clear();
    grdCampi->clearContents();
    grdCampi->setRowCount(0);
    const syncing::Item *item = selectedConflict();
    const bool choosing = item != nullptr;
    grdCampi->setEnabled(choosing);
    chkEntrambe->setEnabled(choosing);
    btnTutteMie->setEnabled(choosing);
    btnTutteAltre->setEnabled(choosing);
    const syncing::Item *near = selectedItem();
    const bool nearRepeat = near && near->action == Action::NearRepeat;
    chkDoppione->setVisible(nearRepeat);
    chkEntrambe->setVisible(!nearRepeat);
    if (nearRepeat) {
        lblScelta->setText(QStringLiteral("La scheda %1 dell'altra copia ha conto, importo, "
                                          "intestatario e scadenza della scheda %2: di solito "
                                          "la stessa bolletta registrata due volte. Viene "
                                          "tenuta, a meno di spuntare la casella.")
                               .arg(near->theirsPosition)
                               .arg(near->minePosition));
        chkDoppione->setText(QStringLiteral("Non aggiungere: è la stessa bolletta della scheda %1")
                                 .arg(near->minePosition));
        chkDoppione->setChecked(m_choices.dropNear.contains(near->theirsPosition));
    }
    // Every row that is not a conflict ends here, with the grid already empty. A near repeat keeps
    // the explanation set above. The flag has to be lowered on this path too, or later clicks
    // would be ignored.
    if (!item) {
        if (!nearRepeat)
            lblScelta->setText(QStringLiteral("Scegliere nell'elenco una scheda cambiata su "
                                              "entrambi i computer per vederne le due versioni."));
        chkEntrambe->setChecked(false);
        m_filling = false;
        return;
    }
    const auto versions = syncing::bothVersions(programfolder::path(), m_plan, item->minePosition);
    // Looking at a card creates its entry, with everything Unset, which is not yet an answer. The
    // reference stays valid while the grid is built because nothing else is inserted into the
    // hash: handlers triggered by setChecked() return early on m_filling.
    syncing::Choice &c = m_choices.byPosition[item->minePosition];
    lblScelta->setText(QStringLiteral("Scheda %1: per ogni campo scegliere la versione da tenere "
                                      "(nulla viene scartato finché non si sceglie).")
                           .arg(item->minePosition));
    chkEntrambe->setChecked(c.whole == Pick::Both);
    grdCampi->setRowCount(int(item->differing.size()));
    for (int r = 0; r < item->differing.size(); ++r) {
        // Indexes kFieldNames and Choice::fields alike, so it must lie between 0 and kPhotoField;
        // both have 26 entries, the last for the photo.
        const int f = item->differing[r];
        auto *name = new QTableWidgetItem(QString::fromUtf8(kFieldNames[f]));
        grdCampi->setItem(r, 0, name);
        // One exclusive group per row, with the side as button id: 0 for this copy in column 1, 1
        // for the other in column 2.
        auto *group = new QButtonGroup(this);
        m_groups << group;
        for (int side = 0; side < 2; ++side) {
            QString text;
            // The photo is not a field of the record, so it has a fixed text and must not reach
            // the Field() lookup.
            if (f == syncing::kPhotoField)
                text = side == 0 ? QStringLiteral("la foto di questa copia")
                                 : QStringLiteral("la foto dell'altra copia");
            else if (versions)
                text = (side == 0 ? versions->first : versions->second)[Field(f)];
            if (text.isEmpty())
                text = QStringLiteral("(vuoto)");
            auto *radio = new QRadioButton(text);
            // Each field is its own choice: the row's group, not every radio of the grid.
            radio->setAutoExclusive(false);
            radio->setObjectName(QStringLiteral("opt%1%2").arg(side == 0 ? "Mia" : "Altra").arg(f));
            // The field's text is the user's own and may contain a percent sign and a digit;
            // passing all three values to one arg() call leaves it as it is.
            radio->setAccessibleName(QStringLiteral("%1, %2: %3")
                                         .arg(QString::fromUtf8(kFieldNames[f]),
                                              side == 0 ? QStringLiteral("questa copia")
                                                        : QStringLiteral("l'altra copia"),
                                              text));
            radio->setToolTip(text);
            const Pick pick = side == 0 ? Pick::Mine : Pick::Theirs;
            // A whole side overrides the single fields, so all radios show it. Otherwise each
            // field shows its own pick, and with Unset neither radio is checked, which shows that
            // the field is still undecided. Under Both the earlier picks remain visible but cannot
            // be changed.
            const Pick current =
                c.whole == Pick::Mine || c.whole == Pick::Theirs ? c.whole : c.fields[size_t(f)];
            radio->setChecked(current == pick);
            radio->setEnabled(c.whole != Pick::Both);
            group->addButton(radio, side);
            grdCampi->setCellWidget(r, 1 + side, radio);
        }
        // idClicked comes from the user's click and not from setChecked(), so no m_filling check
        // is needed. The handler must not call showChoice(), which would delete the group that is
        // still emitting this signal.
        connect(group, &QButtonGroup::idClicked, this, [this, f](int side) {
            const syncing::Item *it = selectedConflict();
            if (!it)
                return;
            syncing::Choice &ch = m_choices.byPosition[it->minePosition];
            // Changing one field after a whole side was chosen keeps that side for the others.
            // With fields 1 and 13 differing and whole set to Mine, choosing the other copy for 13
            // first writes Mine to both, then Unset to whole, then Theirs to 13: field 1 stays
            // Mine. Without the copying, field 1 would fall back to an older pick or to none.
            if (ch.whole == Pick::Mine || ch.whole == Pick::Theirs) {
                for (int g : it->differing)
                    ch.fields[size_t(g)] = ch.whole;
                ch.whole = Pick::Unset;
            }
            ch.fields[size_t(f)] = side == 0 ? Pick::Mine : Pick::Theirs;
            updateState();
        });
    }
    grdCampi->resizeRowsToContents();
    m_filling = false;
}

// Answers the whole card at once, replacing Both if it was set. The per-field picks stay stored
// but have no effect while a whole side is set; the redraw shows the new side on every row and
// enables the radios again.
void TfrmConflitti::pickAll(Pick side) {
    const syncing::Item *item = selectedConflict();
    if (!item)
        return;
    m_choices.byPosition[item->minePosition].whole = side;
    showChoice();
    updateState();
}

// To be called after each change to the plan, to m_busy or to an answer for a conflict, as nothing
// else sets the merge button.
void TfrmConflitti::updateState() {
    const int left = m_plan.ok ? m_plan.unresolved(m_choices) : 0;
    if (!m_plan.ok || m_plan.nothingToDo())
        lblStato->setText(QString());
    else if (left > 0)
        lblStato->setText(left == 1 ? QStringLiteral("Resta da decidere 1 scheda cambiata su "
                                                     "entrambi i computer.")
                                    : QStringLiteral("Restano da decidere %1 schede cambiate su "
                                                     "entrambi i computer.")
                                          .arg(left));
    else
        lblStato->setText(QStringLiteral("Tutto deciso: \"Unisci\" unisce le copie."));
    // All conditions are needed: with an unreadable plan or an empty one the count of open cards
    // can be 0 as well.
    btnUnisci->setEnabled(!m_busy && m_plan.ok && !m_plan.nothingToDo() && left == 0);
}

// Runs the merge on a worker thread and waits for it in a local event loop, so the window keeps
// repainting while this method has not yet returned.
void TfrmConflitti::btnUnisciClick() {
    // The slot can also be called without a click, so it checks the button's own conditions again;
    // m_busy stops a second merge from starting inside the event loop below.
    if (m_busy || !btnUnisci->isEnabled())
        return;
    m_busy = true;
    // Disables the button through m_busy. It also rewrites the status line, so the progress text
    // has to be set after it.
    updateState();
    btnChiudi->setEnabled(false);
    barProgresso->show();
    lblStato->setText(QStringLiteral("Unione in corso: prima le copie di sicurezza..."));
    const QString folder = programfolder::path();
    // The worker gets its own copy: the window still handles events during the merge, and a choice
    // altered meanwhile does not reach it.
    const syncing::Choices choices = m_choices;
    QFuture<syncing::Result> future =
        QtConcurrent::run([folder, choices] { return syncing::merge(folder, choices); });
    // Each turn handles pending events for up to about 50 ms, then sleeps 10 ms so that the wait
    // does not occupy a processor. After the loop, result() returns without blocking.
    while (!future.isFinished()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(10);
    }
    const syncing::Result r = future.result();
    barProgresso->hide();
    // Has to be lowered before refresh() below, whose updateState() would otherwise leave the
    // merge button disabled, and before accept().
    m_busy = false;
    btnChiudi->setEnabled(true);
    if (r.ok) {
        seams::information(this, QStringLiteral("Le copie in conflitto sono state unite: "
                                                "l'archivio ha ora %1 schede.\r\n\r\n"
                                                "Le copie unite sono state spostate in %2.")
                                     .arg(r.cards)
                                     .arg(QDir::toNativeSeparators(r.movedTo)));
    } else {
        seams::error(this, QStringLiteral("Attenzione: le copie in conflitto non sono state "
                                          "unite: %1.\r\n\r\nL'archivio è rimasto com'era.")
                               .arg(r.error));
    }
    tools::refresh();
    // Sent for a failed merge too, with false, and before this window reads its new plan.
    emit merged(r.ok);
    refresh();
    // Closes only when the new plan finds nothing left. If more conflict copies have turned up
    // meanwhile, the window stays open on them.
    if (r.ok && m_plan.nothingToDo())
        accept();
}

// Escape and the window's close button both arrive here in a QDialog. They are ignored during a
// merge because btnUnisciClick() is still on the stack and goes on using the window once the
// worker ends.
void TfrmConflitti::reject() {
    if (!m_busy)
        QDialog::reject();
}
