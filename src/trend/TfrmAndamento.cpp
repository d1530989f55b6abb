/*
 * Sums the bills of an archive by month and type in the background and shows them as charts and
 * tables, month by month and year over year, with the bills of unusual amount listed apart.
 * btnAggiornaClick() turns the boxes into criteria and hands trend::compute() to a worker thread;
 * computed() takes the result back and fills the views. m_table holds whole years for the year
 * view, m_months the slice asked for, from which the month view, the list, the printout and the
 * picture are drawn. Charts come from a loadable module; without it the tables are still filled.
 */
#include "trend/TfrmAndamento.h"

#include "base/Clock.h"
#include "archive/DateText.h"
#include "archive/ProgramFolder.h"
#include "lists/Listing.h"
#include "printing/PrintModule.h"
#include "trend/ChartModule.h"
#include "trend/TrendChart.h"
#include "trend/TrendPage.h"
#include "ui/ScreenFit.h"
#include "ui/Seams.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPushButton>
#include <QShowEvent>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// Heads the last column and the last row of the month table, and names the thirteenth row of the
// year comparison.
const QString kTotal = QStringLiteral("Totale");

QString amountText(double v) {
    return unusual::amountText(v);
}

// A month box: Tab leaves it, as it leaves every other box, instead of walking from the month
// to the year (a keyboard user would find the rest of the window only with the mouse).
class MonthEdit : public QDateEdit {
public:
    using QDateEdit::QDateEdit;

protected:
    // Names QWidget's version outright, to skip the one of QDateTimeEdit that steps through the
    // sections first.
    bool focusNextPrevChild(bool next) override { return QWidget::focusNextPrevChild(next); }
};

// A read-only cell, owned by the caller until setItem() hands it to a table. Text cells pass
// number = false to stay left-aligned; bold marks the totals.
QTableWidgetItem *cell(const QString &text, bool number = true, bool bold = false) {
    auto *item = new QTableWidgetItem(text);
    // An empty cell (no bill of that type that month) still reads as something.
    if (text.isEmpty())
        item->setData(Qt::AccessibleTextRole, QStringLiteral("nessuna bolletta"));
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    if (number)
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    if (bold) {
        QFont f = item->font();
        f.setBold(true);
        item->setFont(f);
    }
    return item;
}

// What the three tables have in common. Extended selection lets the user mark the blocks that
// tableText() copies.
QTableWidget *makeTable(QWidget *parent, const QString &name, const QString &accessible) {
    auto *t = new QTableWidget(parent);
    t->setObjectName(name);
    t->setAccessibleName(accessible);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setSelectionMode(QAbstractItemView::ExtendedSelection);
    t->setAlternatingRowColors(true);
    t->setTabKeyNavigation(false); // the arrows walk the cells, Tab leaves the table
    // The row height follows the font, so that large text is not cut: a font 14 pixels high gives
    // rows of 20.
    t->verticalHeader()->setDefaultSectionSize(t->fontMetrics().height() + 6);
    t->horizontalHeader()->setDefaultAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return t;
}

// The cells of a table as tab-separated lines, with its headers: what a spreadsheet pastes.
// Only the selected block when there is one.
QString tableText(const QTableWidget *t) {
    // The bounds are inclusive and start as the whole table, which stands unless a real block is
    // selected.
    int top = 0, left = 0, bottom = t->rowCount() - 1, right = t->columnCount() - 1;
    const auto ranges = t->selectedRanges();
    // A single selected cell is usually just where the cursor rests, so it counts as no block and
    // the whole table is taken.
    const bool block = !ranges.isEmpty() && (ranges.size() > 1 || ranges[0].rowCount() > 1 ||
                                             ranges[0].columnCount() > 1);
    if (block) {
        // The bounds start inside out, so that the first range replaces them all. Several ranges
        // give the rectangle around them: rows 2-4 of column 0 and row 6 of column 2 become rows
        // 2-6 of columns 0-2, with the unselected cells between them.
        top = t->rowCount(), left = t->columnCount(), bottom = -1, right = -1;
        for (const auto &r : ranges) {
            top = std::min(top, r.topRow());
            left = std::min(left, r.leftColumn());
            bottom = std::max(bottom, r.bottomRow());
            right = std::max(right, r.rightColumn());
        }
    }
    QStringList lines;
    // The first field is empty: it stands above the column of row headers, and keeps each heading
    // over its own figures.
    QStringList head{QString()};
    for (int c = left; c <= right; ++c)
        head << (t->horizontalHeaderItem(c) ? t->horizontalHeaderItem(c)->text() : QString());
    lines << head.join(QLatin1Char('\t'));
    for (int r = top; r <= bottom; ++r) {
        // Headers and cells may be missing (a table not filled yet); each then gives an empty
        // field, so that every line has the same number of tabs.
        QStringList line{t->verticalHeaderItem(r) ? t->verticalHeaderItem(r)->text() : QString()};
        for (int c = left; c <= right; ++c)
            line << (t->item(r, c) ? t->item(r, c)->text() : QString());
        lines << line.join(QLatin1Char('\t'));
    }
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

// The line under a chart that tells the bar under the mouse or the legend entry picked: a
// screen reader reads it by its text, told of each change.
void showPointer(QLabel *label, const QString &text) {
    label->setText(text);
    label->setAccessibleName(text);
}

// The buddy is what makes the letter after "&" in the text work: Alt with that letter moves the
// focus to the box.
QLabel *caption(const QString &text, QWidget *buddy, QWidget *parent) {
    auto *l = new QLabel(text, parent);
    l->setBuddy(buddy);
    return l;
}

} // namespace

// Builds both views empty; the first sums start in showEvent(). If the chart module doesn't load,
// no chart widget is made and the layout goes on with the tables alone, which is why later code
// tests m_charts before drawing.
TfrmAndamento::TfrmAndamento(QWidget *owner) : QDialog(owner) {
    setObjectName(QStringLiteral("frmAndamento"));
    setWindowTitle(QStringLiteral(" Andamento delle spese"));
    setAccessibleName(QStringLiteral("Andamento delle spese"));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    resize(1240, 880);

    auto *root = new QVBoxLayout(this);

    // Range and filters.
    auto *filters = new QGridLayout;
    const QDate today = appclock::today();
    auto monthEdit = [this](const QString &name, const QString &accessible, const QDate &d) {
        auto *e = new MonthEdit(d, this);
        e->setObjectName(name);
        e->setAccessibleName(accessible);
        e->setDisplayFormat(QStringLiteral("MM/yyyy"));
        e->setCalendarPopup(false);
        return e;
    };
    // Two years by default, both ends included: on 15 March 2026 the range runs from 04/2024 to
    // 03/2026. Starting from the first of the month keeps addMonths() from having to shorten a day
    // such as the 31st.
    txtDal = monthEdit(QStringLiteral("txtDal"), QStringLiteral("Dal mese"),
                       QDate(today.year(), today.month(), 1).addMonths(-23));
    txtAl = monthEdit(QStringLiteral("txtAl"), QStringLiteral("Al mese"),
                      QDate(today.year(), today.month(), 1));
    auto lineEdit = [this](const QString &name, const QString &accessible) {
        auto *e = new QLineEdit(this);
        e->setObjectName(name);
        e->setAccessibleName(accessible);
        e->setClearButtonEnabled(true);
        return e;
    };
    txtEsecutore = lineEdit(QStringLiteral("txtEsecutore"), QStringLiteral("Esecutore"));
    txtIntestatario = lineEdit(QStringLiteral("txtIntestatario"), QStringLiteral("Intestatario"));
    txtTipo = lineEdit(QStringLiteral("txtTipo"), QStringLiteral("Tipo bolletta"));
    chkPagate = new QCheckBox(QStringLiteral("Solo le bollette &pagate"), this);
    chkPagate->setObjectName(QStringLiteral("chkPagate"));
    chkPagate->setAccessibleName(QStringLiteral("Solo le bollette pagate"));
    btnAggiorna = new QPushButton(QStringLiteral("A&ggiorna"), this);
    btnAggiorna->setObjectName(QStringLiteral("btnAggiorna"));
    btnAggiorna->setAccessibleName(QStringLiteral("Aggiorna il grafico"));
    btnAggiorna->setDefault(true);
    filters->addWidget(caption(QStringLiteral("&Dal mese:"), txtDal, this), 0, 0);
    filters->addWidget(txtDal, 0, 1);
    filters->addWidget(caption(QStringLiteral("a&l mese:"), txtAl, this), 0, 2);
    filters->addWidget(txtAl, 0, 3);
    filters->addWidget(caption(QStringLiteral("&Esecutore:"), txtEsecutore, this), 0, 4);
    filters->addWidget(txtEsecutore, 0, 5);
    filters->addWidget(caption(QStringLiteral("&Intestatario:"), txtIntestatario, this), 0, 6);
    filters->addWidget(txtIntestatario, 0, 7);
    filters->addWidget(caption(QStringLiteral("&Tipo bolletta:"), txtTipo, this), 0, 8);
    filters->addWidget(txtTipo, 0, 9);
    filters->addWidget(chkPagate, 0, 10);
    filters->addWidget(btnAggiorna, 0, 11);
    // The three text boxes share the spare width; the month boxes and the buttons keep their own.
    for (int c : {5, 7, 9})
        filters->setColumnStretch(c, 1);
    root->addLayout(filters);

    tabViste = new QTabWidget(this);
    tabViste->setObjectName(QStringLiteral("tabViste"));
    tabViste->setAccessibleName(QStringLiteral("Viste"));
    root->addWidget(tabViste, 1);

    // Month by month: the chart over its table, the unusual bills below.
    auto *months = new QWidget(tabViste);
    months->setAccessibleName(QStringLiteral("Per mese"));
    auto *monthsLayout = new QVBoxLayout(months);
    auto *split = new QSplitter(Qt::Vertical, months);
    split->setObjectName(QStringLiteral("splMesi"));
    split->setChildrenCollapsible(false);
    monthsLayout->addWidget(split, 1);
    // Loaded before any widget that depends on it. The reason for a failure is kept in
    // m_chartError, for the label here and for chartModule() later.
    m_charts = charts::load(&m_chartError);
    lblModulo = new QLabel(months);
    lblModulo->setObjectName(QStringLiteral("lblModulo"));
    lblModulo->setWordWrap(true);
    lblModulo->setVisible(!m_charts);
    if (!m_charts)
        lblModulo->setText(
            QStringLiteral("Impossibile mostrare il grafico: %1.").arg(m_chartError));
    // Put at index 0 so that the message stands above the splitter, which is already in the
    // layout.
    monthsLayout->insertWidget(0, lblModulo);
    // Made before the chart, whose hover callback writes to it.
    lblPuntatore = new QLabel(months);
    lblPuntatore->setObjectName(QStringLiteral("lblPuntatore"));
    lblPuntatore->setAccessibleDescription(QStringLiteral("Barra sotto il puntatore"));
    showPointer(lblPuntatore, QStringLiteral("Portare il puntatore su una barra per leggerne "
                                             "mese, tipo e importo; un clic sulla legenda (o, "
                                             "sul grafico, le frecce e Spazio) nasconde o "
                                             "mostra un tipo."));
    if (m_charts) {
        // The module sends an empty text when the mouse leaves a bar. It is ignored, so the last
        // bar read stays on the line instead of flickering away.
        chtMesi = m_charts->createView(split, [this](const QString &text) {
            if (!text.isEmpty())
                showPointer(lblPuntatore, text);
        });
        chtMesi->setMinimumHeight(300);
        split->addWidget(chtMesi);
    }
    tblMesi = makeTable(split, QStringLiteral("tblMesi"),
                        QStringLiteral("Importi per mese e tipo di bolletta"));
    split->addWidget(tblMesi);
    // With a chart present, index 0 is the chart and 1 the table: the window opens with about 520
    // and 220 pixels for them, and extra height is shared roughly 3 to 2.
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    split->setSizes({520, 220});
    monthsLayout->addWidget(lblPuntatore);
    lblInsolite = new QLabel(QStringLiteral("Bollette di importo &insolito:"), months);
    lblInsolite->setObjectName(QStringLiteral("lblInsolite"));
    lstInsolite = new QTreeWidget(months);
    lstInsolite->setObjectName(QStringLiteral("lstInsolite"));
    lstInsolite->setAccessibleName(QStringLiteral("Bollette di importo insolito"));
    // The label carries the mnemonic for the list. fillUnusual() rewrites its text and must keep
    // an "&" in it, or the shortcut is lost.
    lblInsolite->setBuddy(lstInsolite);
    lstInsolite->setRootIsDecorated(false);
    lstInsolite->setUniformRowHeights(true);
    lstInsolite->setHeaderLabels(
        {QStringLiteral("Scheda"), QStringLiteral("Scadenza"), QStringLiteral("Intestatario"),
         QStringLiteral("Tipo bolletta"), QStringLiteral("Importo \u20ac"),
         QStringLiteral("Abituale \u20ac"), QStringLiteral("Confrontata con")});
    // Six text lines at most, header included, so that a long list scrolls instead of taking
    // height from the chart.
    lstInsolite->setMaximumHeight(lstInsolite->fontMetrics().height() * 6);
    monthsLayout->addWidget(lblInsolite);
    monthsLayout->addWidget(lstInsolite);
    tabViste->addTab(months, QStringLiteral("Per &mese"));

    // Year over year: each year's total and its change, and this year's months beside last's.
    auto *years = new QWidget(tabViste);
    years->setAccessibleName(QStringLiteral("Anno su anno"));
    auto *yearsLayout = new QVBoxLayout(years);
    auto *yearsLabel = new QLabel(QStringLiteral("Totale di ogni anno e variazione rispetto "
                                                 "all'anno precedente:"),
                                  years);
    tblAnni = makeTable(years, QStringLiteral("tblAnni"),
                        QStringLiteral("Totali per anno e variazione sull'anno precedente"));
    yearsLabel->setBuddy(tblAnni);
    yearsLayout->addWidget(yearsLabel);
    yearsLayout->addWidget(tblAnni, 1);
    auto *compare = new QHBoxLayout;
    lblPuntatoreAnni = new QLabel(years);
    lblPuntatoreAnni->setObjectName(QStringLiteral("lblPuntatoreAnni"));
    lblPuntatoreAnni->setAccessibleDescription(QStringLiteral("Barra sotto il puntatore"));
    showPointer(lblPuntatoreAnni, QStringLiteral("Portare il puntatore su una barra per leggerne "
                                                 "mese, anno e importo; sul grafico, le frecce e "
                                                 "Spazio nascondono o mostrano un anno."));
    if (m_charts) {
        // The same pointer line as in the month view, with a label of its own, since each tab
        // shows only its own widgets.
        chtAnni = m_charts->createView(years, [this](const QString &text) {
            if (!text.isEmpty())
                showPointer(lblPuntatoreAnni, text);
        });
        chtAnni->setObjectName(QStringLiteral("chtAnni"));
        chtAnni->setAccessibleName(QStringLiteral("Grafico dei mesi di quest'anno e dell'anno "
                                                  "precedente"));
        chtAnni->setMinimumHeight(280);
        compare->addWidget(chtAnni, 3);
    }
    tblConfronto = makeTable(years, QStringLiteral("tblConfronto"),
                             QStringLiteral("Mesi di quest'anno e dell'anno precedente"));
    compare->addWidget(tblConfronto, 2);
    yearsLayout->addLayout(compare, 2);
    yearsLayout->addWidget(lblPuntatoreAnni);
    tabViste->addTab(years, QStringLiteral("&Anno su anno"));

    // Buttons.
    auto *buttons = new QHBoxLayout;
    // Makes a button of the bottom row, added in the order of the calls. The accessible name is
    // the caption without its mnemonic mark: "&Copia tabella" is read as "Copia tabella".
    auto button = [this, buttons](const QString &name, const QString &text) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(name);
        b->setAccessibleName(QString(text).remove(QLatin1Char('&')));
        // A QDialog makes its push buttons auto-default, so Enter would press whichever has the
        // focus; switched off here, Enter is left to btnAggiorna.
        b->setAutoDefault(false);
        buttons->addWidget(b);
        return b;
    };
    btnCopia = button(QStringLiteral("btnCopia"), QStringLiteral("&Copia tabella"));
    buttons->addStretch(1);
    btnStampa = button(QStringLiteral("btnStampa"), QStringLiteral("&Stampa"));
    btnSalvaImmagine =
        button(QStringLiteral("btnSalvaImmagine"), QStringLiteral("Salva &immagine..."));
    btnChiudi = button(QStringLiteral("btnChiudi"), QStringLiteral("C&hiudi"));
    root->addLayout(buttons);

    // Sends the keys of the three tables through eventFilter(), which takes over Ctrl+C.
    for (QTableWidget *t : {tblMesi, tblAnni, tblConfronto})
        t->installEventFilter(this);
    // Remembers which year table was used last: a click on btnCopia takes the focus away from it,
    // and btnCopiaClick() could no longer tell.
    for (QTableWidget *t : {tblAnni, tblConfronto})
        connect(t, &QTableWidget::itemSelectionChanged, this, [this, t] { m_lastYearTable = t; });
    connect(btnAggiorna, &QPushButton::clicked, this, &TfrmAndamento::btnAggiornaClick);
    connect(btnCopia, &QPushButton::clicked, this, &TfrmAndamento::btnCopiaClick);
    connect(btnStampa, &QPushButton::clicked, this, &TfrmAndamento::btnStampaClick);
    connect(btnSalvaImmagine, &QPushButton::clicked, this, &TfrmAndamento::btnSalvaImmagineClick);
    connect(btnChiudi, &QPushButton::clicked, this, &QDialog::reject);
    // The watcher lives in the window's thread and reports there, so computed() may touch the
    // widgets although the sums were made in another thread.
    connect(&m_watcher, &QFutureWatcher<trend::Table>::finished, this, &TfrmAndamento::computed);
    for (QLineEdit *e : {txtEsecutore, txtIntestatario, txtTipo})
        connect(e, &QLineEdit::returnPressed, this, &TfrmAndamento::btnAggiornaClick);
}

TfrmAndamento::~TfrmAndamento() {
    // Sums still being made are waited for, so that nothing outlives the window, and the busy
    // cursor they set goes with them.
    if (m_computing) {
        // Cut off first, so that computed() can't be called on a window being destroyed. As it
        // will not run, the cursor override made in btnAggiornaClick() is undone here instead.
        m_watcher.disconnect(this);
        m_watcher.waitForFinished();
        QApplication::restoreOverrideCursor();
    }
}

bool TfrmAndamento::eventFilter(QObject *watched, QEvent *event) {
    // Ctrl+C in a table copies the selected block (or the whole table) with its headers,
    // where the table itself would copy one cell.
    auto *table = qobject_cast<QTableWidget *>(watched);
    // The cast gives null for anything that is not a table, and such events go on to QDialog
    // untouched.
    if (table && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->matches(QKeySequence::Copy)) {
        QApplication::clipboard()->setText(tableText(table));
        // Stops the event here; passed on, the table's own copy would overwrite the clipboard with
        // one cell.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// The boxes as they stand, with the months exactly as asked. btnAggiornaClick() widens its copy to
// whole years, while fillMonths() uses these narrower bounds to cut the slice shown.
trend::Criteria TfrmAndamento::criteria() const {
    trend::Criteria c;
    c.fromMonth = trend::monthIndex(txtDal->date());
    c.toMonth = trend::monthIndex(txtAl->date());
    c.esecutore = txtEsecutore->text();
    c.intestatario = txtIntestatario->text();
    c.tipo = txtTipo->text();
    c.paidOnly = chkPagate->isChecked();
    c.withUnusual = true;
    return c;
}

// The size is fitted before the first showing only, so a size that the user gave the window later
// is kept. The test has to come before QDialog::setVisible(), because showEvent() sets m_shownOnce
// during that call.
void TfrmAndamento::setVisible(bool visible) {
    if (visible && !m_shownOnce)
        screenfit::fit(this);
    QDialog::setVisible(visible);
}

void TfrmAndamento::showEvent(QShowEvent *e) {
    QDialog::showEvent(e);
    // Spontaneous events come from the window system, as when a minimised window is restored, and
    // must not start the sums. Nor does reopening a window that was hidden: it keeps its figures
    // until btnAggiorna is pressed.
    if (!e->spontaneous() && !m_shownOnce) {
        m_shownOnce = true;
        btnAggiornaClick();
    }
}

// Starts a run and returns at once; computed() carries on when it ends. Only one run goes at a
// time.
void TfrmAndamento::btnAggiornaClick() {
    if (m_computing) {
        // One flag stands for any number of requests: three clicks during a run lead to a single
        // further run, which reads the boxes afresh.
        m_pending = true; // once these sums are made, again with the new criteria
        return;
    }
    trend::Criteria c = criteria();
    // Equal months pass: they ask for a single month. The check comes before the cursor and
    // m_computing are set, so that returning here leaves nothing to undo.
    if (c.fromMonth > c.toMonth) {
        seams::warning(this,
                       QStringLiteral("Attenzione: il mese finale (%1) viene prima di "
                                      "quello iniziale (%2).")
                           .arg(trend::monthLabel(c.toMonth), trend::monthLabel(c.fromMonth)));
        txtAl->setFocus();
        return;
    }
    // Whole years are summed, so that the year-over-year view compares whole years; the month
    // view shows the months asked for.
    c.fromMonth = c.fromMonth / 12 * 12;
    // A month index counts twelve to the year with January at a multiple of 12. Integer division
    // drops the rest, so a range from index 26 to 29 (March to June) is summed from 24 to 35,
    // January to December.
    c.toMonth = c.toMonth / 12 * 12 + 11;
    // Folder and year are read here and captured by value with the criteria, so that the worker
    // thread uses neither the window nor its widgets.
    const QString folder = programfolder::path();
    const int year = appclock::today().year();
    // Overrides are stacked, so each needs one restore: computed() makes it, or the destructor if
    // the window closes first.
    QApplication::setOverrideCursor(Qt::BusyCursor);
    m_computing = true;
    m_watcher.setFuture(
        QtConcurrent::run([folder, c, year] { return trend::compute(folder, c, year); }));
}

// Takes over the finished sums, in the window's thread.
void TfrmAndamento::computed() {
    QApplication::restoreOverrideCursor();
    // Cleared before the pending run is looked at; otherwise btnAggiornaClick() would find a run
    // still going and merely set m_pending again.
    m_computing = false;
    m_table = m_watcher.result();
    // The criteria have been superseded, so this result is not shown: the views wait for the next
    // run instead of being filled twice.
    if (m_pending) {
        m_pending = false;
        btnAggiornaClick();
        return;
    }
    // The views are filled even after the warning, from what the failed run returned, so that they
    // match m_table rather than an earlier run.
    if (!m_table.ok)
        seams::warning(this, lists::kArchiveAccessMessage);
    // The order counts: fillMonths() makes m_months, from which fillUnusual() lists the bills.
    fillMonths();
    fillYears();
    fillUnusual();
}

void TfrmAndamento::fillMonths() {
    const trend::Criteria c = criteria();
    // Cuts the months asked for out of the whole years. For 03/2025 to 02/2026 the sums cover
    // January 2025 to December 2026 and twelve months are kept. The slice is stored because the
    // printout and the picture use it too.
    m_months = m_table.sliced(c.fromMonth, c.toMonth);
    const trend::Table &t = m_months;
    if (m_charts && chtMesi)
        m_charts->setData(chtMesi, trend::chartData(t, trend::By::Month));
    tblMesi->clear();
    // One column for each type and one for the month's total; below, one row for each month and
    // one for the totals, so twelve months make 13 rows. The max keeps the totals row when there
    // are no months.
    tblMesi->setColumnCount(int(t.types.size()) + 1);
    tblMesi->setRowCount(std::max(t.monthCount(), 0) + 1);
    QStringList head = t.types;
    head << kTotal;
    tblMesi->setHorizontalHeaderLabels(head);
    QStringList rows;
    for (int m = t.firstMonth; m <= t.lastMonth; ++m) {
        // Rows count from the first month of the slice: with firstMonth 300, month 302 goes to row
        // 2.
        const int r = m - t.firstMonth;
        rows << trend::monthLabel(m);
        for (int ty = 0; ty < int(t.types.size()); ++ty) {
            const trend::Cell x = t.at(ty, m);
            // Decided by the number of cards, not by the sum: a month with no bill stays empty,
            // while bills that add up to zero show an amount.
            tblMesi->setItem(r, ty, cell(x.cards ? amountText(x.sum) : QString()));
        }
        tblMesi->setItem(r, int(t.types.size()), cell(amountText(t.monthTotal(m).sum), true, true));
    }
    rows << kTotal;
    // The totals row comes right after the months, whose rows end at monthCount() - 1.
    const int last = t.monthCount();
    for (int ty = 0; ty < int(t.types.size()); ++ty)
        tblMesi->setItem(last, ty, cell(amountText(t.typeTotal(ty).sum), true, true));
    // The corner cell, where the totals by month and by type meet.
    tblMesi->setItem(last, int(t.types.size()), cell(amountText(t.total().sum), true, true));
    tblMesi->setVerticalHeaderLabels(rows);
    // Left to the end, since the widths are taken from the headers and cells just set.
    tblMesi->resizeColumnsToContents();
}

void TfrmAndamento::fillYears() {
    const trend::YearTable years = trend::compareYears(m_table);
    tblAnni->clear();
    QStringList head;
    // Each year after the first brings a second column for its change. 2024, 2025 and 2026 give
    // five: "2024", "2025", "2025 su 2024", "2026", "2026 su 2025". The loop over the cells below
    // must keep the same order.
    for (int i = 0; i < years.years.size(); ++i) {
        head << QString::number(years.years[i]);
        if (i > 0)
            head << QStringLiteral("%1 su %2").arg(years.years[i]).arg(years.years[i - 1]);
    }
    tblAnni->setColumnCount(int(head.size()));
    tblAnni->setRowCount(int(years.rows.size()));
    tblAnni->setHorizontalHeaderLabels(head);
    tblAnni->setVerticalHeaderLabels(years.rows);
    for (int r = 0; r < int(years.rows.size()); ++r) {
        // The last row of the year table holds the totals, shown in bold.
        const bool total = r == int(years.rows.size()) - 1;
        // Counted apart from i, because the first year takes one column and each later year two:
        // year i has its sum in column 2i - 1 from i = 1 on.
        int col = 0;
        for (int i = 0; i < years.years.size(); ++i) {
            tblAnni->setItem(r, col++,
                             cell(amountText(years.cells[size_t(r)][size_t(i)].sum), true, total));
            // The first year has none before it to be compared with.
            if (i == 0)
                continue;
            // An optional: without a value the cell shows "-", which keeps "no comparison"
            // distinct from a change of zero.
            const auto change = years.changes[size_t(r)][size_t(i)];
            auto *item =
                cell(change ? trend::percentText(*change) : QStringLiteral("-"), true, total);
            // Spending more is dark red, spending less dark green; no change, or none to tell,
            // keeps the usual text colour.
            if (change && *change > 0)
                item->setForeground(QColor(0x8B, 0x00, 0x00));
            else if (change && *change < 0)
                item->setForeground(QColor(0x00, 0x64, 0x00));
            tblAnni->setItem(r, col++, item);
        }
    }
    tblAnni->resizeColumnsToContents();

    // This year (the last of the range) beside the year before, month by month.
    const trend::MonthsAgainst months =
        trend::compareMonths(m_table, trend::lastYearOf(m_table, appclock::today().year()));
    tblConfronto->clear();
    tblConfronto->setColumnCount(3);
    // Twelve months and their total.
    tblConfronto->setRowCount(13);
    tblConfronto->setHorizontalHeaderLabels({QString::number(months.lastYear),
                                             QString::number(months.thisYear),
                                             QStringLiteral("Variazione")});
    QStringList monthRows;
    charts::ChartData d;
    d.title = QStringLiteral("%1 e %2, mese per mese").arg(months.lastYear).arg(months.thisYear);
    // The two years stand side by side instead of being stacked, as they are compared and not
    // added up.
    d.stacked = false;
    d.types = {QString::number(months.lastYear), QString::number(months.thisYear)};
    // One list of amounts for each entry of d.types, the earlier year first; the loop appends to
    // both.
    d.values.assign(2, {});
    // m counts from 0 in the arrays, while the month names count from 1, hence m + 1; m = 12 is
    // the total.
    for (int m = 0; m < 13; ++m) {
        const bool total = m == 12;
        monthRows << (total ? kTotal : trend::monthName(m + 1));
        tblConfronto->setItem(m, 0, cell(amountText(months.before[size_t(m)].sum), true, total));
        tblConfronto->setItem(m, 1, cell(amountText(months.now[size_t(m)].sum), true, total));
        const auto change = months.change[size_t(m)];
        tblConfronto->setItem(
            m, 2, cell(change ? trend::percentText(*change) : QStringLiteral("-"), true, total));
        // The total stays out of the chart, where its bar would dwarf the months. Category and
        // amounts are added together, so that both lists end up with one amount for each of the
        // twelve categories.
        if (!total) {
            d.categories << trend::shortMonthName(m + 1);
            d.values[0].push_back(months.before[size_t(m)].sum);
            d.values[1].push_back(months.now[size_t(m)].sum);
        }
    }
    tblConfronto->setVerticalHeaderLabels(monthRows);
    tblConfronto->resizeColumnsToContents();
    if (m_charts && chtAnni)
        m_charts->setData(chtAnni, d);
}

void TfrmAndamento::fillUnusual() {
    lstInsolite->clear();
    const trend::Table &t = m_months;
    // The holders are read from the cards themselves: the sums keep none.
    Archive archive(programfolder::path(), Archive::Mode::ReadOnly);
    // The archive is opened only if there are bills to list. If it can't be opened the list is
    // still filled, with the holder left blank.
    const bool open = !t.unusual.empty() && archive.open();
    for (const trend::Marked &m : t.unusual) {
        const unusual::Finding &f = m.finding;
        // Looked up by the card's position. No card read means an empty holder, and the row is
        // kept, since the other columns come from the finding itself.
        const auto card = open ? archive.readCard(f.position) : std::nullopt;
        // Giving the list as parent both adds the row and makes the list its owner. value() yields
        // an empty text for a type index out of range, where operator[] would not be allowed.
        auto *item = new QTreeWidgetItem(
            lstInsolite, {QString::number(f.position), datetext::write(f.due),
                          card ? (*card)[Field::Intestatario].trimmed() : QString(),
                          t.types.value(m.type), amountText(f.amount), amountText(f.reference),
                          QStringLiteral("scheda %1 del %2")
                              .arg(f.referencePosition)
                              .arg(datetext::write(f.referenceDue))});
        // The columns of figures: card number, amount and usual amount.
        for (int col : {0, 4, 5})
            item->setTextAlignment(col, Qt::AlignRight | Qt::AlignVCenter);
    }
    // Both texts keep "&insolito", so that the mnemonic set up with the buddy still reaches the
    // list.
    lblInsolite->setText(t.unusual.empty()
                             ? QStringLiteral("Nessuna bolletta di importo &insolito nel periodo.")
                             : QStringLiteral("Bollette di importo &insolito (%1), segnate sul "
                                              "grafico con un triangolo rosso:")
                                   .arg(t.unusual.size()));
    for (int i = 0; i < lstInsolite->columnCount(); ++i)
        lstInsolite->resizeColumnToContents(i);
}

// The types that the month chart's legend hides now, asked of the widget each time, so that
// printout and picture match the screen. Empty when there is no chart.
std::vector<int> TfrmAndamento::hiddenTypes() const {
    return m_charts && chtMesi ? m_charts->hiddenTypes(chtMesi) : std::vector<int>{};
}

// For the commands that can't do without a chart: tells the user why the module is missing and
// returns null, on which the caller gives up.
const charts::Charts *TfrmAndamento::chartModule() {
    if (!m_charts)
        seams::error(this,
                     QStringLiteral("Impossibile disegnare il grafico: %1.").arg(m_chartError));
    return m_charts;
}

// The table of the view shown: the month table, or in the year view the one last used.
void TfrmAndamento::btnCopiaClick() {
    QTableWidget *t = tblMesi;
    // Tab 1 is the year view, by the order of the addTab() calls. There the month comparison is
    // copied if it has the focus or was the last whose selection changed; in all other cases the
    // yearly totals are.
    if (tabViste->currentIndex() == 1)
        t = tblConfronto->hasFocus() || m_lastYearTable == tblConfronto ? tblConfronto : tblAnni;
    QApplication::clipboard()->setText(tableText(t));
}

void TfrmAndamento::btnStampaClick() {
    // busy() is tested first, so that a window still at work returns silently, without the message
    // that chartModule() may show.
    if (busy() || !chartModule())
        return;
    QString error;
    // Two ways to fail: no entry point, with the reason left in error by modules::entry(), or an
    // entry point that answers null to kPrintApi, reported as another version of the module.
    const auto entry = modules::entry<printing::PrintEntry>(printing::kPrintModule, &error);
    const printing::Printer *printer = entry ? entry(printing::kPrintApi) : nullptr;
    if (entry && !printer)
        error = modules::otherVersion(printing::kPrintModule);
    if (!printer) {
        seams::error(this, QStringLiteral("Impossibile stampare: %1.").arg(error));
        return;
    }
    printing::Job job;
    job.name = QStringLiteral("Andamento delle spese");
    // A4 on its side is 297 by 210 mm; the margins of 12 mm leave 273 by 186 for the chart page.
    job.layout = QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape,
                             QMarginsF(12, 12, 12, 12), QPageLayout::Millimeter);
    // Called by the printing module with the device to draw on. It reads m_months and the hidden
    // types when it is called, not when the job is made.
    job.paint = [this](QPagedPaintDevice *device) {
        QPainter painter(device);
        // The area inside the margins, in the device's own pixels. Only its size is used, and the
        // drawing starts at (0, 0).
        const QRect page = device->pageLayout().paintRectPixels(device->logicalDpiX());
        trend::paintPage(*m_charts, m_months, hiddenTypes(), &painter,
                         QRectF(QPointF(0, 0), page.size()));
    };
    // Dialogs of the printing module are run through seams, as this window's own file dialog and
    // messages are.
    job.runModal = [](QDialog *dialog) { return seams::runModal(dialog); };
    printer->print(this, job);
}

void TfrmAndamento::btnSalvaImmagineClick() {
    if (busy() || !chartModule())
        return;
    seams::FileDialogRequest request;
    request.save = true;
    request.title = QStringLiteral("Salva immagine del grafico");
    request.fileName = QStringLiteral("Andamento delle spese.png");
    request.filter = QStringLiteral("Immagine PNG (*.png);;Immagine SVG (*.svg)");
    request.defaultSuffix = QStringLiteral("png");
    QString file = seams::fileDialog(this, request);
    // An empty name means that no file was chosen, so nothing is written and nothing said.
    if (file.isEmpty())
        return;
    // writeImage() picks the format by the suffix, so a name must end in one of the two it knows.
    // "spese.SVG" passes as it is, thanks to toLower(); "spese" becomes "spese.png" and
    // "spese.2026" becomes "spese.2026.png".
    const QString suffix = QFileInfo(file).suffix().toLower();
    if (suffix != QLatin1String("png") && suffix != QLatin1String("svg"))
        file += QStringLiteral(".png");
    QString error;
    QApplication::setOverrideCursor(Qt::BusyCursor);
    // Drawn anew from the month slice, whichever tab is in front, leaving out the types hidden in
    // the legend.
    const bool written = m_charts->writeImage(
        trend::chartData(m_months, trend::By::Month, hiddenTypes()), file, &error);
    // Restored before the outcome is looked at, so that the error message doesn't appear under a
    // busy cursor.
    QApplication::restoreOverrideCursor();
    if (!written)
        seams::error(this, QStringLiteral("Attenzione: non \u00e8 stato possibile salvare "
                                          "l'immagine %1 (%2).")
                               .arg(QDir::toNativeSeparators(file), error));
}
