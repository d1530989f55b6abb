/*
 * Builds the search panel shared by card lists, along with the helpers that give its widgets their
 * look. The model holds the lines and their card positions; the selected row links the rest.
 * Finding starts from that row and moves the selection to the result, and opening turns the row
 * into an archive position and reads the card there. Printing takes the lines as the model holds
 * them, whatever is selected.
 */
#include "lists/CardListPanel.h"

#include "archive/Archive.h"
#include "archive/ProgramFolder.h"
#include "lists/ListPrint.h"
#include "printing/ReportOutput.h"
#include "ui/ScreenFrame.h"
#include "ui/Seams.h"
#include "ui/CardEditor.h"

#include <QDialog>
#include <QKeyEvent>
#include <QVBoxLayout>

// Q_INIT_RESOURCE declares an outside function, so it cannot be used inside a namespace; this
// wrapper stays at file level for artwork() to call.
static void loadArtworkResources() {
    Q_INIT_RESOURCE(cartuvia);
}

namespace listui {

QImage artwork(const QString &resource) {
    // The comma expression registers the resources on the first call only, before any image is
    // looked up; later calls skip it.
    static const bool loaded = (loadArtworkResources(), true);
    Q_UNUSED(loaded);
    return QImage(resource);
}

QFont verdana(int pointSize, bool bold) {
    QFont f(QStringLiteral("Verdana"));
    f.setPointSize(pointSize);
    f.setBold(bold);
    return f;
}

QPushButton *button(QWidget *parent, const QString &name, const QString &text, QRect geometry) {
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setGeometry(geometry);
    b->setFont(verdana(10, true));
    b->setCursor(Qt::PointingHandCursor);
    // In a dialog a push button is auto-default unless told otherwise, and Enter pressed in
    // another field could then click it.
    b->setAutoDefault(false);
    return b;
}

QLabel *label(QWidget *parent, const QString &name, const QString &text, QRect geometry,
              QColor color, int pointSize, bool bold) {
    auto *l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setGeometry(geometry);
    l->setFont(verdana(pointSize, bold));
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, color);
    l->setPalette(pal);
    return l;
}

// Hands the new model back through the reference; the view is its parent, so it is deleted with
// the view and must not be used after it.
QListView *cardListView(QWidget *parent, QRect geometry, CardListModel *&model) {
    auto *list = new QListView(parent);
    list->setObjectName(QStringLiteral("lstRecords"));
    list->setGeometry(geometry);
    // The model gives one size for all its rows, so the view need not measure each line of a long
    // list.
    list->setUniformItemSizes(true);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    model = new CardListModel(list);
    list->setModel(model);
    return list;
}

void fillBackground(QWidget *w) {
    // A plain child widget shows its parent's background; without this the Window colour set below
    // would not be painted.
    w->setAutoFillBackground(true);
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, QColor(0xEE, 0xF2, 0xF5));
    w->setPalette(pal);
}

QWidget *frameDialog(QWidget *dialog, QSize client, QSize panel, QColor top) {
    // CustomizeWindowHint turns off the default title bar buttons, leaving a title alone. Changing
    // the flags hides a window already shown, so this belongs before show().
    dialog->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    dialog->setFixedSize(client);
    auto *host = new CentredPanelHost(dialog, top, Qt::white, panel);
    host->setGeometry(QRect(QPoint(0, 0), client));
    // The dialog's contents go into this inner panel, not into the dialog itself, which the host
    // covers completely.
    return host->panel();
}

} // namespace listui

CardListPanel::CardListPanel(QWidget *parent, const QString &name, const QString &bannerResource)
    : QWidget(parent) {
    using namespace listui;
    setObjectName(name);
    // The children are placed by fixed coordinates within this size: the list, for example, starts
    // at 16 and is 801 wide, leaving 16 at the right (16 + 801 + 16 = 833).
    setGeometry(0, 0, 833, 529);
    fillBackground(this);

    imgLogo = new PictureBox(this, QStringLiteral("imgLogo"));
    imgLogo->setGeometry(8, 8, 817, 53);
    imgLogo->setSvg(bannerResource);
    lblRigo01 =
        label(this, QStringLiteral("lblRigo01"),
              QStringLiteral(
                  "Immettere una o pi\u00f9 parole consecutive presenti nella scheda in elenco "
                  "da cercare e premere il pulsante Trova."),
              QRect(16, 68, 801, 18));
    lblRigo02 =
        label(this, QStringLiteral("lblRigo02"),
              QStringLiteral(
                  "Per spostarsi sulla voce successiva contenente la stessa chiave di ricerca, "
                  "fare di nuovo clic su Trova."),
              QRect(16, 86, 801, 18));
    shpLente = new ShapeRect(this, QStringLiteral("shpLente"), QRect(16, 110, 40, 34), Qt::white,
                             QColor(), QColor(0x90, 0x90, 0x90));
    imgLente = new PictureBox(this, QStringLiteral("imgLente"));
    imgLente->setGeometry(20, 111, 32, 32);
    imgLente->setSvg(QStringLiteral(":/lists/lente.svg"));
    txtTrova = new QLineEdit(this);
    txtTrova->setObjectName(QStringLiteral("txtTrova"));
    txtTrova->setGeometry(64, 112, 600, 30);
    txtTrova->setFont(verdana(12, true));
    txtTrova->installEventFilter(this);
    btnTrova =
        button(this, QStringLiteral("btnTrova"), QStringLiteral("Trova"), QRect(680, 111, 137, 32));

    lstRecords = cardListView(this, QRect(16, 154, 801, 273), model);
    lstRecords->installEventFilter(this);

    txtTrova->setAccessibleName(QStringLiteral("Parole da cercare nell'elenco"));
    // Built from the texts of the two hint labels, which therefore have to exist by now.
    txtTrova->setAccessibleDescription(lblRigo01->text() + u' ' + lblRigo02->text());
    lstRecords->setAccessibleName(QStringLiteral("Elenco delle schede"));
    imgLente->setAccessibleName(QStringLiteral("Lente"));

    lblRigo03 = label(
        this, QStringLiteral("lblRigo03"),
        QStringLiteral("Per richiamare i dati di una scheda, selezionarla con un doppio clic."),
        QRect(16, 432, 801, 18), kHintColor);
    lstRecords->setAccessibleDescription(lblRigo03->text() +
                                         QStringLiteral(" Dalla tastiera: Invio."));
    btnChiudi = button(this, QStringLiteral("btnChiudi"), QStringLiteral("Chiudi"),
                       QRect(16, 479, 137, 34));
    btnStampa = button(this, QStringLiteral("btnStampa"), QStringLiteral("Stampa"),
                       QRect(680, 479, 137, 34));
}

bool CardListPanel::eventFilter(QObject *watched, QEvent *event) {
    // Enter in the find box moves on to "Trova".
    if (watched == txtTrova && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Only the focus moves; the search is not started. Returning true keeps the key from
            // the edit box and from the dialog.
            btnTrova->setFocus();
            return true;
        }
    }
    // Enter on a line does what a double click on it does.
    if (watched == lstRecords && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) &&
            lstRecords->currentIndex().isValid()) {
            // Sends the view's own signal, so whatever is connected to a double click runs for the
            // keyboard too. With no current line the key goes on to the list.
            emit lstRecords->doubleClicked(lstRecords->currentIndex());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CardListPanel::fill(std::vector<lists::ListEntry> entries) {
    model->setEntries(std::move(entries));
    // Comes after the entries, so that the size change is announced for the new rows. At 1600 a
    // row is about twice the 801 of the view, hence the scroll bars kept on below.
    model->setItemWidth(1600);
    lstRecords->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    lstRecords->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}

void CardListPanel::clearList() {
    model->clear();
}

int CardListPanel::selectedRow() const {
    // The selection is read, not the current index, since a view can have a current line that is
    // not selected. Single selection makes the first index the only one.
    const QModelIndexList sel = lstRecords->selectionModel()->selectedIndexes();
    return sel.isEmpty() ? -1 : sel.first().row();
}

void CardListPanel::findNext() {
    // The finder fetches lines through the callback as it needs them, so the list is not copied.
    // The row is -1 when nothing is selected.
    const auto r = m_finder.next(model->rowCount(), selectedRow(), txtTrova->text(),
                                 [this](int i) { return model->line(i); });
    if (r.outcome == FindNext::EmptyList) {
        seams::plain(window(), lists::kEmptyListMessage);
        return;
    }
    const QModelIndex idx = model->index(r.row);
    lstRecords->setCurrentIndex(idx);
    // Both are set because both are read: the Enter key looks at the current index, selectedRow()
    // at the selection, from which the next search starts.
    lstRecords->selectionModel()->select(idx, QItemSelectionModel::ClearAndSelect);
    lstRecords->scrollTo(idx);
}

void CardListPanel::printList(const QString &title) {
    report::Report rep = lists::listPrintTemplate();
    lists::fillListPrint(rep, title, model->lines());
    seams::printReport(window(), rep.prepare());
}

// Returns false, without a message, when no line is selected, the archive does not open, the card
// cannot be read or there is no editor.
bool CardListPanel::openSelectedInEditor() {
    const int row = selectedRow();
    if (row < 0)
        return false;
    Archive archive(programfolder::path());
    if (!archive.open())
        return false;
    const qint64 position = model->position(row);
    // The card is read afresh from the archive, because the list holds only its display line, with
    // some fields cut to width.
    const std::optional<TScheda> card = archive.readCard(position);
    // Closed before the result is tested, so a failed read leaves by the same way, and the archive
    // is no longer open when the editor takes over.
    archive.close();
    if (!card)
        return false;
    CardEditor *editor = cardeditor::current();
    if (!editor)
        return false;
    editor->showCard(*card, position);
    return true;
}
