/*
 * Finds archive cards by field filters and, when words are typed, by the text index as well, then
 * shows them on a result panel that takes the place of the input panel. The search runs
 * synchronously: the filters select the cards first, and the index then narrows that list. The
 * matches stay in the window keyed by card position, where the row delegate reads them to draw the
 * second line and Ctrl+Enter reads them to open a document. Showing the window requests an index
 * update, whose signals keep the progress text current; closing empties the list.
 */
#include "lists/TfrmTrovaBollette.h"

#include "archive/ProgramFolder.h"
#include "archive/Text.h"
#include "lists/CardListPanel.h"
#include "media/Attachments.h"
#include "search/BackgroundIndex.h"
#include "search/TextSources.h"
#include "ui/KeyAccess.h"
#include "ui/ScreenFrame.h"
#include "ui/Seams.h"
#include "ui/TMisc.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QShowEvent>
#include <QStyledItemDelegate>

namespace {
// One filter: its caption and the object names of its input box and highlight. A row's index is
// also its index in lists::Filters, so reordering the rows means reordering kFilterFields and the
// txt... assignments in the constructor too.
struct FilterRow {
    const char *label;
    const char *box;
    const char *highlight;
};
// Search order; the left column takes rows 1, 3, 5, 7, 9 and the right one rows 2, 4, 6, 8, 10.
const FilterRow kRows[lists::kFilterCount] = {
    {"Conto corrente n.", "txtConto", "effCampo01"},
    {"Importo in euro:", "txtImporto", "effCampo02"},
    {"Intestatario C/C:", "txtIntestatario", "effCampo09"},
    {"Esecutore:", "txtEsecutore", "effCampo10"},
    {"Causale:", "txtCausale", "effCampo05"},
    {"Tipo bolletta:", "txtTipoBolletta", "effCampo06"},
    {"Data scadenza (gg/mm/aaaa):", "txtDataSca", "effCampo07"},
    {"Data pagamento (gg/mm/aaaa):", "txtDataPag", "effCampo08"},
    {"Estremi timbro:", "txtTimbro", "effCampo03"},
    {"Note:", "txtNote", "effCampo04"},
};
const QColor kDarkCyan(0x00, 0x8B, 0x8B);

// Where a match is: the document and its page, the photo, or the card's field.
QString placeOf(const search::Match &m) {
    // A match without a file was found in the card's own field.
    if (m.file.isEmpty())
        return QStringLiteral("Campo %1").arg(m.field);
    if (!m.file.startsWith(QLatin1String("Documenti_Allegati/")))
        return QStringLiteral("Foto della ricevuta");
    // 19 is the length of "Documenti_Allegati/", so "Documenti_Allegati/a.pdf" on page 3 becomes
    // "a.pdf, pagina 3". Pictures and matches with page 0 get no page number.
    QString place = m.file.mid(19);
    if (m.page > 0 && search::kindOf(m.file) != search::Kind::Picture)
        place += QStringLiteral(", pagina %1").arg(m.page);
    return place;
}

// The card line, and under it, for a card found by its text, where the words are and the
// words around them, the match in bold on a yellow ground.
class MatchDelegate : public QStyledItemDelegate {
public:
    // Keeps pointers rather than copies: the matches are looked up at paint time, so a new search
    // needs no new delegate.
    MatchDelegate(const TfrmTrovaBollette *window, const CardListModel *model, QObject *parent)
        : QStyledItemDelegate(parent), m_window(window), m_model(model) {}

    // Every row gets double height, with or without a text match, because paint() gives the upper
    // half to the card line and the lower half to the snippet.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override {
        const QSize one = QStyledItemDelegate::sizeHint(option, index);
        return QSize(one.width(), one.height() * 2);
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override {
        // The base class paints the card line into a copy of the option cut to the upper half;
        // option itself keeps the full row for the calculations below.
        QStyleOptionViewItem top = option;
        top.rect.setHeight(option.rect.height() / 2);
        QStyledItemDelegate::paint(painter, top, index);
        const auto found = m_window->textMatches().constFind(m_model->position(index.row()));
        // A card with no text match ends here with its card line alone. This also guards first(),
        // which must not be called on an empty list.
        if (found == m_window->textMatches().cend() || found->isEmpty())
            return;
        const search::Match &m = found->first();
        painter->save();
        QRect r = option.rect.adjusted(24, option.rect.height() / 2, 0, 0);
        const bool selected = option.state & QStyle::State_Selected;
        // The base class painted the upper half only, so the selection or base colour has to be
        // filled in here across the full width, including the 24 pixel indent.
        painter->fillRect(option.rect.adjusted(0, option.rect.height() / 2, 0, 0),
                          selected ? option.palette.highlight() : option.palette.base());
        QFont font = option.font;
        // Two points smaller than the card line but never below 8. A font sized in pixels reports
        // -1 points, which also ends up as 8.
        font.setPointSize(std::max(8, font.pointSize() - 2));
        const QColor ink =
            selected ? option.palette.highlightedText().color() : QColor(0x00, 0x50, 0x80);
        // Draws one piece at the left edge of r, then moves that edge by the piece's width so the
        // next one joins on: a 60 pixel piece at 24 puts the next at 84. The width is measured
        // with the same bold or normal font that draws it, otherwise the pieces would overlap or
        // leave gaps.
        auto draw = [&](const QString &text, bool mark) {
            QFont f = font;
            f.setBold(mark);
            painter->setFont(f);
            const int w = QFontMetrics(f).horizontalAdvance(text);
            if (mark)
                painter->fillRect(QRect(r.left(), r.top() + 2, w, r.height() - 4),
                                  QColor(0xFF, 0xEB, 0x3B));
            // Marked text is black even in a selected row, because it stands on yellow and not on
            // the selection colour.
            painter->setPen(mark ? QColor(Qt::black) : ink);
            painter->drawText(r, Qt::AlignLeft | Qt::AlignVCenter, text);
            r.setLeft(r.left() + w);
        };
        // The snippet is cut in three around the mark. For "saldo rata di maggio" with markStart 6
        // and markLength 4 the pieces are "saldo ", "rata" and " di maggio".
        const search::Snippet &s = m.snippet;
        draw(placeOf(m) + QStringLiteral(": "), false);
        draw(s.text.left(s.markStart), false);
        draw(s.text.mid(s.markStart, s.markLength), true);
        draw(s.text.mid(s.markStart + s.markLength), false);
        painter->restore();
    }

private:
    const TfrmTrovaBollette *m_window;
    const CardListModel *m_model;
};
} // namespace

// Builds both panels at once as children of the same frame, with the result panel hidden until a
// search succeeds. Siblings created later lie on top, so the order of creation is also the
// stacking order.
TfrmTrovaBollette::TfrmTrovaBollette(QWidget *owner) : QDialog(owner) {
    using namespace listui;
    setObjectName(QStringLiteral("frmTrovaBollette"));
    setWindowTitle(QStringLiteral(" Trova bollette in archivio"));
    QWidget *panel = frameDialog(this, QSize(862, 560), QSize(833, 529));

    panAvvio = new QWidget(panel);
    panAvvio->setObjectName(QStringLiteral("panAvvio"));
    panAvvio->setGeometry(0, 0, 833, 529);
    fillBackground(panAvvio);

    shpSpiega = new ShapeRect(panAvvio, QStringLiteral("shpSpiega"), QRect(8, 8, 817, 76),
                              Qt::white, QColor(), QColor(0x90, 0x90, 0x90));
    imgSpiega = new PictureBox(panAvvio, QStringLiteral("imgSpiega"));
    imgSpiega->setGeometry(18, 18, 56, 56);
    imgSpiega->setSvg(QStringLiteral(":/lists/spiega.svg"));
    lblRigo04 =
        label(panAvvio, QStringLiteral("lblRigo04"),
              QStringLiteral(
                  "Immettere nei campi prescelti una o pi\u00f9 parole consecutive presenti nelle "
                  "schede da trovare e premere il pulsante Cerca."),
              QRect(86, 14, 730, 34));
    lblRigo04->setWordWrap(true);
    lblRigo05 =
        label(panAvvio, QStringLiteral("lblRigo05"),
              QStringLiteral("Lasciare in bianco tutti gli altri campi."), QRect(86, 46, 730, 16));
    lblRigo06 =
        label(panAvvio, QStringLiteral("lblRigo06"),
              QStringLiteral("Per ogni ricerca \u00e8 possibile utilizzare uno o pi\u00f9 campi "
                             "contemporaneamente."),
              QRect(86, 62, 730, 16));

    shpSfondoCampi =
        new ShapeRect(panAvvio, QStringLiteral("shpSfondoCampi"), QRect(8, 92, 817, 372),
                      QColor(0xC8, 0xD6, 0xE3), QColor(0xF4, 0xF7, 0xFA), QColor(0x90, 0x90, 0x90));
    shpCampi =
        new ShapeRect(panAvvio, QStringLiteral("shpCampi"), QRect(16, 100, 76, 356), Qt::white);
    const char *icons[3] = {":/lists/lente.svg", ":/lists/documento.svg", ":/lists/calendario.svg"};
    PictureBox **icoBoxes[3] = {&icoTrova01, &icoTrova02, &icoTrova03};
    for (int i = 0; i < 3; ++i) {
        *icoBoxes[i] = new PictureBox(panAvvio, QStringLiteral("icoTrova0%1").arg(i + 1));
        (*icoBoxes[i])->setGeometry(30, 130 + i * 110, 48, 48);
        (*icoBoxes[i])->setScaling(PictureBox::Scaling::Fit);
        (*icoBoxes[i])->setSvg(QString::fromLatin1(icons[i]), true);
    }

    // Even indexes go to the left column and odd ones to the right, two filters a row: i = 3 gives
    // column 1, row 1, so x = 470 and y = 174.
    for (int i = 0; i < lists::kFilterCount; ++i) {
        const int col = i % 2, row = i / 2;
        const int x = 112 + col * 358, y = 104 + row * 70;
        QLabel *caption =
            label(panAvvio, QStringLiteral("lblFiltro%1").arg(i + 1, 2, 10, QLatin1Char('0')),
                  QString::fromUtf8(kRows[i].label), QRect(x, y, 330, 18), Qt::black, 10);
        // Three pixels larger than the input box on each side, so it shows as a yellow border. It
        // must be created before the box to lie behind it.
        highlights[i] = new ShapeRect(panAvvio, QString::fromLatin1(kRows[i].highlight),
                                      QRect(x - 3, y + 19, 336, 34), QColor(0xFF, 0xFF, 0x00));
        highlights[i]->hide();
        filters[i] = new QLineEdit(panAvvio);
        filters[i]->setObjectName(QString::fromLatin1(kRows[i].box));
        filters[i]->setGeometry(x, y + 22, 330, 28);
        filters[i]->setFont(verdana(12, true));
        // eventFilter() needs this to show the highlight on focus and to move on with Enter.
        filters[i]->installEventFilter(this);
        keyaccess::nameByCaption(caption, filters[i]);
    }
    // Named aliases for the same ten boxes, not further widgets; they have to follow the order of
    // kRows.
    txtConto = filters[0];
    txtImporto = filters[1];
    txtIntestatario = filters[2];
    txtEsecutore = filters[3];
    txtCausale = filters[4];
    txtTipoBolletta = filters[5];
    txtDataSca = filters[6];
    txtDataPag = filters[7];
    txtTimbro = filters[8];
    txtNote = filters[9];

    // The words to find in the documents, in the free strip under the ten filters.
    lblTesto = label(panAvvio, QStringLiteral("lblTesto"), QStringLiteral("Testo nei documenti:"),
                     QRect(112, 440, 168, 18), Qt::black, 10);
    txtTesto = new QLineEdit(panAvvio);
    txtTesto->setObjectName(QStringLiteral("txtTesto"));
    txtTesto->setGeometry(284, 437, 516, 24);
    txtTesto->setFont(verdana(10, true));
    txtTesto->setToolTip(QStringLiteral(
        "Parole da trovare nei campi, nei documenti allegati e nel testo delle foto delle "
        "ricevute"));
    txtTesto->installEventFilter(this);
    keyaccess::nameByCaption(lblTesto, txtTesto);

    btnAnnulla = button(panAvvio, QStringLiteral("btnAnnulla"), QStringLiteral("Chiudi"),
                        QRect(16, 479, 137, 34));
    btnCerca = button(panAvvio, QStringLiteral("btnCerca"), QStringLiteral("Cerca"),
                      QRect(680, 479, 137, 34));
    lblAttendere = label(panAvvio, QStringLiteral("lblAttendere"),
                         QStringLiteral("Ricerca schede in corso. Attendere..."),
                         QRect(170, 486, 500, 20), kDarkCyan, 10, true);
    lblAttendere->setAlignment(Qt::AlignCenter);
    lblAttendere->hide();
    // Occupies the same rectangle as lblAttendere, so indexProgress() keeps it hidden while that
    // label is visible.
    lblIndice = label(panAvvio, QStringLiteral("lblIndice"), QString(), QRect(170, 486, 500, 20),
                      kDarkCyan, 9);
    lblIndice->setAlignment(Qt::AlignCenter);
    lblIndice->hide();
    lblConta =
        label(panAvvio, QStringLiteral("lblConta"), QStringLiteral("0"), QRect(0, 0, 10, 10));
    lblConta->hide();
    lblMemory = label(panAvvio, QStringLiteral("lblMemory"), QStringLiteral("lblMemory"),
                      QRect(0, 0, 10, 10));
    lblMemory->hide();

    panContainer = new CardListPanel(panel, QStringLiteral("panContainer"),
                                     QStringLiteral(":/lists/banner_trova.svg"));
    lblTrovate = label(panContainer, QStringLiteral("lblTrovate"),
                       QStringLiteral("Il presente elenco contiene 0 schede."),
                       QRect(170, 486, 500, 20), kDarkCyan, 10, true);
    lblTrovate->setAlignment(Qt::AlignCenter);
    lblIncompleto = label(panContainer, QStringLiteral("lblIncompleto"), QString(),
                          QRect(16, 456, 801, 18), kDarkCyan, 9);
    lblIncompleto->setAlignment(Qt::AlignCenter);
    lblIncompleto->hide();
    panContainer->hide();
    panContainer->lstRecords->installEventFilter(this);
    panContainer->lstRecords->setAccessibleDescription(
        QStringLiteral("Invio o doppio clic apre la scheda; Ctrl+Invio apre il documento in cui "
                       "è stato trovato il testo"));

    connect(btnAnnulla, &QPushButton::clicked, this, &TfrmTrovaBollette::btnAnnullaClick);
    // pressed comes before clicked, so the wait message is already on screen when the search
    // starts and blocks the window.
    connect(btnCerca, &QPushButton::pressed, this, &TfrmTrovaBollette::btnCercaMouseDown);
    connect(btnCerca, &QPushButton::clicked, this, &TfrmTrovaBollette::btnCercaClick);
    connect(panContainer->btnTrova, &QPushButton::clicked, this, &TfrmTrovaBollette::btnTrovaClick);
    connect(panContainer->btnStampa, &QPushButton::clicked, this,
            &TfrmTrovaBollette::btnStampaClick);
    connect(panContainer->btnChiudi, &QPushButton::clicked, this,
            &TfrmTrovaBollette::btnChiudiClick);
    connect(panContainer->lstRecords, &QAbstractItemView::doubleClicked, this,
            &TfrmTrovaBollette::lstRecordsDblClick);
    // The index builder is shared and outlives this window; with this as receiver, Qt drops the
    // connections when the dialog is destroyed.
    search::BackgroundIndex &background = search::BackgroundIndex::instance();
    connect(&background, &search::BackgroundIndex::progress, this,
            &TfrmTrovaBollette::indexProgress);
    connect(&background, &search::BackgroundIndex::finished, this,
            &TfrmTrovaBollette::indexFinished);
}

void TfrmTrovaBollette::showEvent(QShowEvent *e) {
    QDialog::showEvent(e);
    // Spontaneous show events come from the window system, for example on restoring a minimised
    // window, and must not reset the search.
    if (!e->spontaneous())
        FormShow();
}

void TfrmTrovaBollette::FormShow() {
    panContainer->clearLastSearch();
    panContainer->txtTrova->clear();
    txtConto->setFocus();
    // Whatever changed since the last search (a card saved, a document attached, an import or
    // a restore) is read into the index meanwhile.
    m_indexing = true;
    // m_indexing is set before the request, so a finished signal delivered during the call is not
    // overwritten. Until a signal arrives, the index counts as still being built.
    search::BackgroundIndex::instance().request();
}

// With 120 of 900 done the build counts as running; at 900 of 900 m_indexing turns false and the
// label hides, even before indexFinished() arrives.
void TfrmTrovaBollette::indexProgress(qint64 done, qint64 total) {
    m_indexing = done < total;
    m_indexState = QStringLiteral("Indicizzazione: %1 di %2 documenti").arg(done).arg(total);
    lblIndice->setText(m_indexState);
    lblIndice->setVisible(m_indexing && !lblAttendere->isVisible());
}

void TfrmTrovaBollette::indexFinished(bool complete) {
    m_indexing = false;
    // After an incomplete build the last progress text is kept, so that btnCercaClick() can quote
    // it in its note about missing cards.
    if (complete)
        m_indexState.clear();
    lblIndice->hide();
}

// Handles the keys and focus changes of the filter boxes, the words box and the result list.
// Returning true swallows a key; focus events must fall through to the base class, or the boxes
// would not react to gaining and losing focus.
bool TfrmTrovaBollette::eventFilter(QObject *watched, QEvent *event) {
    const auto it = std::find(filters.begin(), filters.end(), watched);
    if (it != filters.end()) {
        const int i = int(it - filters.begin());
        if (event->type() == QEvent::FocusIn) {
            filterEnter(i);
        } else if (event->type() == QEvent::FocusOut) {
            filterExit(i);
        } else if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                // Enter moves to the next filter and wraps from the tenth (i = 9) to the first.
                // Swallowing the key keeps the dialog from pressing its default button.
                filters[(i + 1) % lists::kFilterCount]->setFocus();
                return true;
            }
        }
    } else if (watched == txtTesto && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Enter makes the button emit no pressed signal, so the wait message is shown by hand
            // before the search.
            btnCercaMouseDown();
            btnCercaClick();
            return true;
        }
    } else if (watched == panContainer->lstRecords && event->type() == QEvent::KeyPress) {
        const auto *k = static_cast<QKeyEvent *>(event);
        // Ctrl+Enter alone is taken here; plain Enter goes on to the list.
        if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) &&
            (k->modifiers() & Qt::ControlModifier)) {
            lstRecordsOpenDocument();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmTrovaBollette::filterEnter(int index) {
    highlights[index]->show();
}
void TfrmTrovaBollette::filterExit(int index) {
    highlights[index]->hide();
}

void TfrmTrovaBollette::btnCercaMouseDown() {
    lblAttendere->show();
    // repaint() draws at once. A mere update would wait for the event loop, which the search holds
    // up.
    lblAttendere->repaint();
}

// Runs the filters, narrows the result by the typed words and switches to the result panel. If the
// archive or the index cannot be read, it warns and stays on the input panel.
void TfrmTrovaBollette::btnCercaClick() {
    lists::Filters f;
    for (int i = 0; i < lists::kFilterCount; ++i)
        f[i] = filters[i]->text();
    lblConta->setText(QString::number(lists::requiredCount(f)));
    panContainer->clearList();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    lists::Listing found = lists::search(f);
    m_matches.clear();
    const QString words = txtTesto->text();
    // Words that yield no term leave the filter result as it is. With all filters blank every
    // listed card is a candidate, so the words alone decide.
    bool textSearch = found.ok && !search::parseTerms(words).isEmpty();
    search::SearchResult byText;
    if (textSearch) {
        QSet<qint64> allowed;
        for (const lists::ListEntry &e : found.entries)
            allowed.insert(e.position);
        // What is indexed now: a build that is still going on is said below the list.
        search::TextIndex index;
        byText = index.search(words, 3, &allowed);
        // Keeps the cards found by both searches, in list order: if the filters give positions 10,
        // 20 and 30 and the text is found in 20, only 20 remains.
        std::erase_if(found.entries, [&](const lists::ListEntry &e) {
            return !byText.cards.contains(e.position);
        });
        m_matches = byText.cards;
    }
    // Override cursors are stacked, so this must run once for the call above on every path. It
    // therefore comes before the early returns, and the warnings appear with the normal cursor.
    QApplication::restoreOverrideCursor();
    if (!found.ok) {
        seams::warning(this, lists::kArchiveAccessMessage);
        return;
    }
    // An unreadable index discards the filter result too, since showing it would pass off cards as
    // matching words that were never checked.
    if (textSearch && !byText.ok) {
        seams::warning(this, QStringLiteral("Attenzione: l'indice dei testi non è "
                                            "leggibile.\n\n%1")
                                 .arg(byText.error));
        return;
    }
    // Installed at the first text search and then kept; the cast prevents a second one. The view
    // does not take ownership of a delegate, so the list is passed as its parent. After a later
    // search without words m_matches is empty and the second lines are blank.
    if (textSearch && !dynamic_cast<MatchDelegate *>(panContainer->lstRecords->itemDelegate())) {
        auto *delegate = new MatchDelegate(this, panContainer->model, panContainer->lstRecords);
        panContainer->lstRecords->setItemDelegate(delegate);
    }
    // Cards may be missing either because a build is running or because the index itself reports
    // that it is not complete.
    const bool incomplete = textSearch && (m_indexing || !byText.complete);
    lblIncompleto->setText(
        QStringLiteral("L'indice dei documenti non è completo%1: alcune schede potrebbero "
                       "mancare.")
            .arg(m_indexState.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(m_indexState)));
    lblIncompleto->setVisible(incomplete);
    // The count is taken before the entries are moved into the panel, after which the vector can
    // no longer be relied on.
    const int n = int(found.entries.size());
    panContainer->fill(std::move(found.entries));
    lblTrovate->setText(QStringLiteral("Il presente riepilogo contiene %1 schede.").arg(n));
    panContainer->show();
    panAvvio->hide();
    panContainer->txtTrova->clear();
    panContainer->txtTrova->setFocus();
}

void TfrmTrovaBollette::btnTrovaClick() {
    panContainer->findNext();
}

void TfrmTrovaBollette::lstRecordsDblClick() {
    // The card must be opened before close(), which leads to FormClose() and empties the list.
    // Without the mark a double click just closes the window.
    if (text::trim(lblMemory->text()) == QLatin1String("bolletta"))
        panContainer->openSelectedInEditor();
    close();
}

// Opens the first match that lies in a file. Field matches are skipped, so this may be a different
// match from the one drawn under the card, which is the first of any kind. A card with field
// matches alone opens nothing.
void TfrmTrovaBollette::lstRecordsOpenDocument() {
    const int row = panContainer->selectedRow();
    if (row < 0)
        return;
    const auto found = m_matches.constFind(panContainer->model->position(row));
    if (found == m_matches.cend())
        return;
    for (const search::Match &m : *found) {
        if (m.file.isEmpty())
            continue;
        // Attached documents resolve through the attachments folder, other files relative to the
        // program folder. Both paths are passed in double quotes.
        if (m.file.startsWith(QLatin1String("Documenti_Allegati/")))
            TMisc::Open(attachments::openText(m.file.mid(19)));
        else
            TMisc::Open(u'"' + programfolder::file(m.file) + u'"');
        return;
    }
}

void TfrmTrovaBollette::btnStampaClick() {
    panContainer->printList(QStringLiteral("Riepilogo bollette in archivio"));
}

void TfrmTrovaBollette::btnAnnullaClick() {
    close();
}
void TfrmTrovaBollette::btnChiudiClick() {
    close();
}

void TfrmTrovaBollette::FormClose() {
    panContainer->clearList();
    lblAttendere->hide();
}

// close(), Esc and the window's close button all end up here, so the cleanup sits in this one
// place. It runs before the base class hides the dialog and emits finished, so receivers find the
// list already emptied.
void TfrmTrovaBollette::done(int r) {
    FormClose();
    QDialog::done(r);
}
