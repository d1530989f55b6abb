/*
 * Lets the user gather bills and electronic invoices in a modal window, reads them away from the
 * window's thread, lists the cards they give and saves the ticked ones in the archive. Paths come
 * in by drag and drop, the file dialog or run(), collect in m_files and go to startWork(), whose
 * worker reads what is new or changed and judges all the readings together into one plan. The
 * finished handler brings that plan back and showPlan() rebuilds the list, where each item carries
 * the index of its line in m_plan.lines. The selection, the page panel, the removal and the save
 * all find their card through that index. m_busy keeps reading and saving apart, which matters
 * because the save works on m_plan in place.
 */
#include "import/TfrmImporta.h"

#include "archive/Archive.h"
#include "archive/ProgramFolder.h"
#include "archive/SaveRules.h"
#include "import/BillPagePanel.h"
#include "lists/CardListPanel.h"
#include "reading/PageText.h"
#include "ui/CardEditor.h"
#include "ui/Seams.h"

#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QtConcurrent>

namespace {

// The order must match the header labels and the texts given to each item in showPlan(). State
// also carries the check box and the line index; Columns is the count, used as a loop bound.
enum Column { State, Supplier, Number, Due, Amount, Type, Columns };

// PDF pages are drawn for the window at this resolution: the page fills the panel's height.
constexpr double kShownDpi = 110;

// The ways a value was read, as the window names them.
QString howName(const QString &how) {
    if (how == QLatin1String("testo"))
        return QStringLiteral("testo del PDF");
    if (how == QLatin1String("ocr"))
        return QStringLiteral("lettura della pagina");
    if (how == QLatin1String("qr"))
        return QStringLiteral("codice QR pagoPA");
    if (how == QLatin1String("datamatrix"))
        return QStringLiteral("Data Matrix postale");
    if (how == QLatin1String("archivio"))
        return QStringLiteral("archivio");
    // A way without wording of its own is shown as it is, so it still appears beside its value.
    return how;
}

// The fields a card read from a page shows beside its page, in the editor's order.
constexpr Field kShownFields[] = {Field::Intestatario, Field::Esecutore,  Field::Importo,
                                  Field::DataSca,      Field::Fattura,    Field::DataFat,
                                  Field::Conto,        Field::CodCliente, Field::CodPod,
                                  Field::CodContratto, Field::Causale,    Field::Note};

// Holds the index of the item's line in m_plan.lines, stored on the State column. The number means
// something only for the plan the items were made from, so the list has to be rebuilt whenever the
// plan is replaced.
constexpr int kLineRole = Qt::UserRole + 1;

} // namespace

TfrmImporta::TfrmImporta(QWidget *owner) : QDialog(owner) {
    using namespace listui;
    setObjectName(QStringLiteral("frmImporta"));
    setWindowTitle(QStringLiteral(" Importa bollette"));
    setAccessibleName(QStringLiteral("Importa bollette"));
    QWidget *panel = frameDialog(this, QSize(1200, 644), QSize(1180, 624), kToolFrameTop);
    auto *back = new QWidget(panel);
    back->setGeometry(0, 0, 1180, 624);
    fillBackground(back);
    setAcceptDrops(true);

    lblRigo01 = label(back, QStringLiteral("lblRigo01"),
                      QStringLiteral("Trascinare qui le bollette (PDF, scansioni, foto) o le "
                                     "fatture elettroniche (.xml, .xml.p7m o lo ZIP scaricato da "
                                     "Fatture e corrispettivi), oppure premere Aggiungi file..."),
                      QRect(12, 10, 1156, 20));
    lstFatture = new QTreeWidget(back);
    lstFatture->setObjectName(QStringLiteral("lstFatture"));
    lstFatture->setAccessibleName(QStringLiteral("Schede delle bollette"));
    lstFatture->setGeometry(12, 36, 640, 278);
    // An empty list draws no current line, so the focus shows on its frame (repainted as the
    // focus comes and goes: the list itself repaints only its lines).
    lstFatture->setStyleSheet(QStringLiteral("QTreeWidget { border: 2px solid #c3cfdb; }"
                                             "QTreeWidget:focus { border: 2px solid #1b4677; }"));
    // The filter sees the list's focus changes and its Canc key before the list itself does.
    lstFatture->installEventFilter(this);
    lstFatture->setRootIsDecorated(false);
    lstFatture->setUniformRowHeights(true);
    lstFatture->setSelectionMode(QAbstractItemView::SingleSelection);
    lstFatture->setHeaderLabels({QStringLiteral("Stato"), QStringLiteral("Fornitore"),
                                 QStringLiteral("Fattura n."), QStringLiteral("Scadenza"),
                                 QStringLiteral("Importo \u20ac"),
                                 QStringLiteral("Tipo bolletta")});
    lstFatture->setFont(verdana(9));
    const int widths[] = {190, 150, 95, 80, 70};
    // Five of the six columns get a width, 585 pixels together; the last one, Type, stretches over
    // what is left of the 640.
    for (int i = 0; i < 5; ++i)
        lstFatture->header()->resizeSection(i, widths[i]);
    lstFatture->headerItem()->setTextAlignment(Amount, Qt::AlignRight | Qt::AlignVCenter);

    // The current line whole: a long file name or reason does not fit in its column.
    lblDettaglio = label(back, QStringLiteral("lblDettaglio"), QString(), QRect(12, 318, 640, 60));
    // File names and reasons are shown here, and with automatic detection a name that looks like
    // markup would be drawn as markup.
    lblDettaglio->setTextFormat(Qt::PlainText);
    lblDettaglio->setWordWrap(true);
    lblDettaglio->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblDettaglio->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblDettaglio->setAccessibleName(QStringLiteral("Scheda scelta"));
    lstValori = new QTreeWidget(back);
    lstValori->setObjectName(QStringLiteral("lstValori"));
    lstValori->setAccessibleName(QStringLiteral("Valori letti dalla pagina"));
    lstValori->setGeometry(12, 382, 640, 118);
    lstValori->setRootIsDecorated(false);
    lstValori->setUniformRowHeights(true);
    lstValori->setHeaderLabels(
        {QStringLiteral("Campo"), QStringLiteral("Valore"), QStringLiteral("Letto da")});
    lstValori->setFont(verdana(9));
    lstValori->header()->resizeSection(0, 110);
    lstValori->header()->resizeSection(1, 300);
    pnlPagina = new BillPagePanel(back);
    pnlPagina->setGeometry(664, 36, 504, 464);
    pnlPagina->clear(QStringLiteral("Selezionare una scheda letta da una bolletta per vederne la "
                                    "pagina con i valori segnati."));

    lblEsito = label(back, QStringLiteral("lblEsito"), QString(), QRect(12, 506, 1156, 20));
    lblRigo02 = label(back, QStringLiteral("lblRigo02"),
                      QStringLiteral("Spuntare le schede da salvare e premere Importa. Un doppio "
                                     "clic (o Invio) su una scheda incompleta, o letta da una "
                                     "bolletta, la apre nell'editor, dove controllarla e salvarla "
                                     "con Salva."),
                      QRect(12, 526, 1156, 32), kHintColor);
    lblRigo02->setWordWrap(true);
    barLavoro = new QProgressBar(back);
    barLavoro->setObjectName(QStringLiteral("barLavoro"));
    barLavoro->setAccessibleName(QStringLiteral("Avanzamento"));
    barLavoro->setGeometry(12, 560, 1156, 14);
    // A range from 0 to 0 makes the bar move without a percentage. A save keeps this range, while
    // startWork() sets the number of files to read.
    barLavoro->setRange(0, 0);
    barLavoro->hide();
    btnAggiungi = button(back, QStringLiteral("btnAggiungi"), QStringLiteral("Aggiungi file..."),
                         QRect(12, 582, 160, 30));
    btnChiudi = button(back, QStringLiteral("btnChiudi"), QStringLiteral("Chiudi"),
                       QRect(366, 582, 120, 30));
    btnAnnulla = button(back, QStringLiteral("btnAnnulla"), QStringLiteral("Annulla lettura"),
                        QRect(498, 582, 150, 30));
    btnAnnulla->hide();
    btnTogli = button(back, QStringLiteral("btnTogli"), QStringLiteral("Togli dall'elenco"),
                      QRect(184, 582, 170, 30));
    btnTogli->setToolTip(QStringLiteral("Toglie dall'elenco il file della scheda scelta, con "
                                        "tutte le sue schede (tasto Canc)"));
    btnTogli->setEnabled(false);
    btnImporta = button(back, QStringLiteral("btnImporta"), QStringLiteral("Importa"),
                        QRect(1028, 582, 140, 30));
    btnImporta->setEnabled(false);
    for (QPushButton *b : {btnAggiungi, btnTogli, btnChiudi, btnImporta, btnAnnulla})
        b->setAccessibleName(b->text());
    setTabOrder(lstFatture, lstValori);
    setTabOrder(lstValori, btnImporta);
    setTabOrder(btnImporta, btnAggiungi);
    setTabOrder(btnAggiungi, btnTogli);
    setTabOrder(btnTogli, btnChiudi);

    connect(btnAggiungi, &QPushButton::clicked, this, &TfrmImporta::btnAggiungiClick);
    connect(btnTogli, &QPushButton::clicked, this, &TfrmImporta::btnTogliClick);
    // reject() is virtual, so this reaches the override in this class, which refuses to close
    // while work is running.
    connect(btnChiudi, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnImporta, &QPushButton::clicked, this, &TfrmImporta::btnImportaClick);
    // Only raises the flag shared with the worker, which ends by itself when it next looks at it.
    // The pointer is null when no reading is running.
    connect(btnAnnulla, &QPushButton::clicked, this, [this] {
        if (m_cancel)
            *m_cancel = true;
    });
    connect(lstFatture, &QTreeWidget::currentItemChanged, this, &TfrmImporta::showCurrent);
    // A double click, or Enter from the keyboard.
    connect(lstFatture, &QTreeWidget::itemActivated, this, &TfrmImporta::lstFattureDblClick);
    // Items without a check box report Unchecked, so they never enable the button. showPlan()
    // blocks this signal while it fills the list and sets the button itself.
    connect(lstFatture, &QTreeWidget::itemChanged, this, [this] {
        bool any = false;
        for (int i = 0; i < lstFatture->topLevelItemCount(); ++i)
            any = any || lstFatture->topLevelItem(i)->checkState(State) == Qt::Checked;
        btnImporta->setEnabled(any && !m_busy);
    });
}

// The reading of the given files starts before the modal loop, and its result is delivered once
// the loop runs. The QPointer turns null if the owner destroys the window meanwhile, and deleting
// null does nothing. The window is accepted only when a card has been opened in the editor.
int TfrmImporta::run(QWidget *owner, const QStringList &files) {
    QPointer<TfrmImporta> w = new TfrmImporta(owner);
    if (!files.isEmpty())
        w->addFiles(files);
    const int result = seams::runModal(w);
    delete w.data();
    return result;
}

// Serves both the drag and the drop, so a drag is accepted exactly when it holds at least one file
// that the drop would take. Endings are compared in lower case: "Fattura.XML.P7M" passes through
// ".p7m".
QStringList TfrmImporta::invoiceFiles(const QMimeData *data) {
    QStringList out;
    if (!data || !data->hasUrls())
        return out;
    for (const QUrl &url : data->urls()) {
        const QString path = url.toLocalFile();
        const QString lower = path.toLower();
        static const char *const kinds[] = {".xml", ".p7m",  ".zip", ".pdf",  ".png",
                                            ".jpg", ".jpeg", ".tif", ".tiff", ".bmp"};
        bool taken = false;
        for (const char *k : kinds)
            taken = taken || lower.endsWith(QLatin1String(k));
        // A web address gives an empty local path and a folder named "bollette.zip" is not a file,
        // so both are left out.
        if (!path.isEmpty() && QFileInfo(path).isFile() && taken)
            out << path;
    }
    return out;
}

void TfrmImporta::dragEnterEvent(QDragEnterEvent *e) {
    if (!m_busy && !invoiceFiles(e->mimeData()).isEmpty())
        e->acceptProposedAction();
}

// m_busy is tested here as well, since work may begin between the drag entering the window and the
// drop.
void TfrmImporta::dropEvent(QDropEvent *e) {
    const QStringList files = invoiceFiles(e->mimeData());
    if (files.isEmpty() || m_busy)
        return;
    e->acceptProposedAction();
    addFiles(files);
}

// Ending the busy state does not enable btnImporta: that depends on the lines, so both finished
// handlers call showPlan() afterwards. The order matters, because showPlan() writes its summary
// over the text set here and sets btnTogli according to m_busy.
void TfrmImporta::setBusy(bool busy, const QString &what, bool cancellable) {
    m_busy = busy;
    barLavoro->setVisible(busy);
    btnAggiungi->setEnabled(!busy);
    btnChiudi->setEnabled(!busy);
    btnTogli->setEnabled(!busy && lstFatture->currentItem());
    btnAnnulla->setVisible(busy && cancellable);
    if (busy)
        btnImporta->setEnabled(false);
    lblEsito->setText(what);
    if (busy)
        setCursor(Qt::BusyCursor);
    else
        unsetCursor();
}

// Size and modification time stand for the content, which is not read. A path that does not exist
// gives a default stamp rather than an error, so callers can compare without first asking whether
// the file is there.
TfrmImporta::Stamp TfrmImporta::stampOf(const QString &path) {
    const QFileInfo info(path);
    if (!info.exists())
        return {};
    return {info.size(), info.lastModified().toMSecsSinceEpoch()};
}

// Paths already listed are not added twice, but the work starts all the same: adding a known file
// again reads it anew if it has changed on disk.
void TfrmImporta::addFiles(const QStringList &files) {
    if (m_busy)
        return;
    for (const QString &f : files)
        if (!m_files.contains(f))
            m_files << f;
    startWork();
}

// Runs in three steps: a snapshot of the jobs taken on the window's thread, the reading and
// judging in a worker that touches no member of the window, and the handover in the finished
// handler. Callers check m_busy first, as a second run would compete for the same members.
void TfrmImporta::startWork() {
    // Which files are to be read: those never read, and those changed on disk since.
    using Reading = std::shared_ptr<const einvoice::FileReading>;
    struct Job {
        QString path;
        Stamp stamp;     // as the file is now, before it is read
        Reading kept;    // its reading, when the file is as it was then
        Reading earlier; // the reading of the file before it changed
    };
    // What the work gives back to the window's thread.
    struct Work {
        einvoice::Plan plan;
        std::vector<QString> lineFiles;
        QStringList listed;     // the files the plan holds
        std::vector<Job> fresh; // the files read, with their readings
        bool cancelled = false;
    };
    std::vector<Job> jobs;
    int toRead = 0;
    for (const QString &f : std::as_const(m_files)) {
        const Stamp now = stampOf(f);
        const auto it = m_read.constFind(f);
        Job job{f, now, nullptr, nullptr};
        // The conditional chooses which field receives the known reading. With the same stamp it
        // is reused; with another it is only a fallback in case the new reading is cancelled. A
        // file never read leaves both null.
        if (it != m_read.cend())
            (it->stamp == now ? job.kept : job.earlier) = it->reading;
        // Of three files, one unchanged, one changed and one new, two count as to be read. At zero
        // the work is only a new comparison with the archive, so no cancel button is offered.
        toRead += job.kept ? 0 : 1;
        jobs.push_back(std::move(job));
    }
    // Readings of files no longer listed are not kept.
    for (auto it = m_read.begin(); it != m_read.end();)
        it = m_files.contains(it.key()) ? std::next(it) : m_read.erase(it);
    // Taken before the cards are compared, so an archive written during the work counts as changed
    // the next time the window is activated.
    m_archiveSeen = stampOf(programfolder::file(QLatin1String(Archive::kFileName)));

    // Each run gets its own flag. The worker holds a share of it, so it outlives both the reset in
    // the finished handler and the window.
    m_cancel = std::make_shared<std::atomic_bool>(false);
    setBusy(true,
            toRead ? QStringLiteral("Lettura delle bollette e delle fatture in corso...")
                   : QStringLiteral("Confronto delle schede con l'archivio in corso..."),
            toRead > 0);
    // With nothing to read this is again 0 to 0, and the bar shows movement without a percentage.
    barLavoro->setRange(0, toRead);
    barLavoro->setValue(0);
    auto *watcher = new QFutureWatcher<Work>(this);
    connect(watcher, &QFutureWatcher<Work>::finished, this, [this, watcher] {
        Work work = watcher->result();
        watcher->deleteLater();
        // Each with the stamp taken before it was read: a change while it was read is a change
        // at the next look.
        for (const Job &job : work.fresh)
            m_read.insert(job.path, {job.stamp, job.kept});
        // Files whose first reading was cancelled drop out here, so m_files, the plan and
        // m_lineFiles speak of the same files. Nothing can have been added meanwhile, because
        // addFiles() returns while busy.
        m_files = work.listed;
        m_plan = std::move(work.plan);
        m_lineFiles = std::move(work.lineFiles);
        // Must come before showPlan(), which needs m_busy to be false to enable btnTogli.
        setBusy(false, QString());
        m_cancel.reset();
        barLavoro->setRange(0, 0);
        showPlan();
        // Set after showPlan(), which would otherwise replace it with its summary.
        if (work.cancelled)
            lblEsito->setText(QStringLiteral("Lettura annullata."));
        emit workFinished();
    });
    const std::shared_ptr<std::atomic_bool> cancel = m_cancel;
    QPointer<QProgressBar> bar = barLavoro;
    // The jobs and the flag are captured by value, so the worker does not depend on members that
    // the window may change or lose.
    watcher->setFuture(QtConcurrent::run([jobs, cancel, bar] {
        einvoice::Options options;
        options.cancel = cancel.get();
        Work out;
        std::vector<Reading> readings;
        int done = 0;
        for (const Job &job : jobs) {
            Reading r = job.kept;
            // After a cancel no further file is read, but the loop goes on so that readings
            // already held still reach the plan.
            if (!r && !cancel->load()) {
                auto fresh = std::make_shared<const einvoice::FileReading>(
                    einvoice::read(job.path, options));
                ++done;
                // Widgets may be touched only on the window's thread, so the call is queued there.
                // The count is captured by value, and the bar is tested again because it may be
                // gone when the call runs.
                QMetaObject::invokeMethod(bar, [bar, done] {
                    if (bar)
                        bar->setValue(done);
                });
                if (!fresh->cancelled) {
                    r = fresh;
                    // The new reading travels in the kept field, from which the finished handler
                    // copies it into m_read.
                    out.fresh.push_back({job.path, job.stamp, fresh, nullptr});
                }
            }
            // Take A unchanged, B changed and C new, with a cancel while B is being read: A keeps
            // its reading, B falls back to its earlier one, and C has none and is skipped. The
            // plan then covers A and B.
            if (!r) {
                // A cancelled reading: a file new to the list leaves it, one listed before
                // stays as it was read then; the others are not touched.
                out.cancelled = true;
                r = job.earlier;
                if (!r)
                    continue;
            }
            out.listed << job.path;
            // Repeats the path once for each line of the reading: three lines from A and two from
            // B give A, A, A, B, B. btnTogliClick() uses a line's index in the plan here, so
            // judge() has to keep the lines in the number and order of the readings.
            out.lineFiles.insert(out.lineFiles.end(), r->lines.size(), job.path);
            readings.push_back(r);
        }
        // All readings are judged together, not just the new ones, because a card may also be a
        // duplicate of one from another listed file.
        out.plan = einvoice::judge(readings, options);
        return out;
    }));
}

// stored is asked first, since it takes precedence over the state found when the file was judged.
// For Presente, a position above zero is the card's number in the archive; otherwise the duplicate
// is in the list itself.
QString TfrmImporta::stateText(const einvoice::Line &l) const {
    if (l.stored)
        return QStringLiteral("Importata: scheda %1").arg(l.position);
    switch (l.state) {
    case einvoice::State::Nuova:
        return QStringLiteral("Nuova");
    case einvoice::State::Presente:
        return l.position > 0 ? QStringLiteral("Già in archivio: scheda %1").arg(l.position)
                              : QStringLiteral("Già nell'elenco");
    case einvoice::State::Incompleta:
        return QStringLiteral("Incompleta: manca ") + saverules::missingWords(l.missing);
    case einvoice::State::Illeggibile:
        break;
    }
    return QStringLiteral("Illeggibile: ") + l.error;
}

// Gives plain text for two uses: the label shows it as it is and the tooltip escapes it, so markup
// added here would appear literally in both.
QString TfrmImporta::detailText(const einvoice::Line &l) const {
    QString text = QStringLiteral("%1\n%2").arg(stateText(l), QDir::toNativeSeparators(l.file));
    // A PDF longer than the pages read: what its later pages say is not on the card.
    if (!l.notice.isEmpty())
        text += QStringLiteral("\nAttenzione: %1.").arg(l.notice);
    return text;
}

// A null item, as with an empty list, becomes index -1, which clears the panels and disables
// btnTogli.
void TfrmImporta::showCurrent(QTreeWidgetItem *item) {
    const int i = item ? item->data(State, kLineRole).toInt() : -1;
    showLine(i);
    lblDettaglio->setText(i >= 0 && size_t(i) < m_plan.lines.size()
                              ? detailText(m_plan.lines[size_t(i)])
                              : QString());
    btnTogli->setEnabled(item && !m_busy);
}

void TfrmImporta::showPlan() {
    // The same line stays chosen when the list is shown again (a file taken off, the cards
    // looked up again), the one now at its place when it went.
    const int row =
        lstFatture->currentItem() ? lstFatture->indexOfTopLevelItem(lstFatture->currentItem()) : 0;
    // Stays in force until the function returns. Without it, clearing and filling would call
    // showCurrent() and the check box handler for half-built contents; in exchange, the button and
    // the current line must be set by hand below.
    const QSignalBlocker block(lstFatture);
    lstFatture->clear();
    lstValori->clear();
    pnlPagina->clear();
    lblDettaglio->clear();
    // Without the archive the cards cannot be told new from present, so none is listed. btnImporta
    // stays disabled, as setBusy() left it.
    if (!m_plan.archiveOk) {
        seams::error(this, QStringLiteral("Attenzione: il sistema non permette di accedere "
                                          "all'archivio.\n\r\n\r%1")
                               .arg(m_plan.archiveError));
        return;
    }
    int fresh = 0, unreadable = 0, incomplete = 0, stored = 0;
    for (size_t i = 0; i < m_plan.lines.size(); ++i) {
        const einvoice::Line &l = m_plan.lines[i];
        const TScheda &c = l.card;
        // An unreadable file is named by its own name, inside a ZIP by the member's.
        const QString supplier = l.state == einvoice::State::Illeggibile
                                     ? QFileInfo(l.file.section(u'!', -1)).fileName()
                                     : l.supplier;
        auto *item = new QTreeWidgetItem(lstFatture, {stateText(l), supplier, c[Field::Fattura],
                                                      c[Field::DataSca], c[Field::Importo],
                                                      c[Field::TipoBolletta]});
        item->setData(State, kLineRole, int(i));
        item->setTextAlignment(Amount, Qt::AlignRight | Qt::AlignVCenter);
        // Names inside a ZIP come from outside: shown as text, never as markup.
        const QString tip = QStringLiteral("<p style='white-space:pre-wrap'>%1</p>")
                                .arg(detailText(l).toHtmlEscaped());
        for (int column = 0; column < Columns; ++column)
            item->setToolTip(column, tip);
        // Only new cards not yet stored get a check box, so no others can be chosen for saving.
        // The ticks live in the items alone: each rebuild starts with all of these ticked.
        if (l.state == einvoice::State::Nuova && !l.stored) {
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(State, Qt::Checked);
            ++fresh;
        }
        if (l.stored)
            ++stored;
        if (l.state == einvoice::State::Incompleta) {
            item->setForeground(State, listui::kHintColor);
            ++incomplete;
        }
        if (l.state == einvoice::State::Illeggibile) {
            item->setForeground(State, Qt::darkGray);
            ++unreadable;
        }
    }
    // New cards are told even when there are none, the other kinds only above zero, and cards
    // already present are not counted. Two stored, none new and one unreadable give "Schede: 2
    // importate, 0 nuove, 1 file illeggibili."
    QStringList parts;
    if (stored)
        parts << QStringLiteral("%1 importate").arg(stored);
    parts << QStringLiteral("%1 nuove").arg(fresh);
    if (incomplete)
        parts << QStringLiteral("%1 incomplete").arg(incomplete);
    if (unreadable)
        parts << QStringLiteral("%1 file illeggibili").arg(unreadable);
    lblEsito->setText(m_plan.lines.empty() ? QString()
                                           : QStringLiteral("Schede: ") + parts.join(", ") + u'.');
    btnImporta->setEnabled(fresh > 0);
    // If row 4 was current and three lines remain, the clamp chooses row 2. The test for an empty
    // list is needed because std::clamp requires the upper bound not to be below the lower one.
    if (const int count = lstFatture->topLevelItemCount(); count > 0)
        lstFatture->setCurrentItem(lstFatture->topLevelItem(std::clamp(row, 0, count - 1)));
    // Called by hand because the list's signals are still blocked; on an empty list it receives
    // null and clears the details.
    showCurrent(lstFatture->currentItem());
    lstFatture->setFocus();
}

// Gives the page's image and, in scale, the factor from the positions of its values to pixels. The
// line must have a document. If the page is not found the image is null and scale is left as the
// caller set it.
QImage TfrmImporta::pageImage(const einvoice::Line &l, int number, double *scale) {
    for (const reading::Page &p : l.document->pages) {
        if (p.number != number)
            continue;
        // A page read by recognition is shown in the very picture it was read from, so positions
        // need no scaling.
        if (p.source == reading::Page::Source::Ocr) {
            *scale = 1;
            return p.picture ? *p.picture : QImage();
        }
        // A page is drawn once and then taken from m_drawn, even when the drawing gave an empty
        // image. The line break keeps path and page number apart.
        const QString key = l.file + u'\n' + QString::number(number);
        if (!m_drawn.contains(key))
            m_drawn.insert(key, reading::renderPdfPage(l.file, number, kShownDpi));
        *scale = kShownDpi / 72.0;
        // PDF positions are in points, 72 to the inch: at 110 dots per inch the factor is about
        // 1.53, and a value at 100 points lies near pixel 153.
        return m_drawn.value(key);
    }
    return {};
}

// Fills the values and the page for one line. The bounds are tested before the plan is indexed,
// and a line without a document has no page to show.
void TfrmImporta::showLine(int i) {
    lstValori->clear();
    if (i < 0 || size_t(i) >= m_plan.lines.size() || !m_plan.lines[size_t(i)].document) {
        pnlPagina->clear(i < 0 ? QString()
                               : QStringLiteral("Una fattura elettronica non ha una pagina da "
                                                "mostrare."));
        return;
    }
    const einvoice::Line &l = m_plan.lines[size_t(i)];
    for (Field f : kShownFields) {
        const reading::ValueSource source = l.sources.value(int(f));
        QString from;
        // The page is named only when the document has several: a value from the text of page 2 of
        // 3 reads "testo del PDF, pagina 2", while on a single page it is just "testo del PDF".
        if (!source.how.isEmpty())
            from = source.page > 0 && l.document->pages.size() > 1
                       ? QStringLiteral("%1, pagina %2").arg(howName(source.how)).arg(source.page)
                       : howName(source.how);
        auto *item = new QTreeWidgetItem(
            lstValori, {QString::fromLatin1(fieldSpec(f).name),
                        l.card[f].isEmpty() ? QStringLiteral("-") : l.card[f], from});
        if (l.card[f].isEmpty())
            item->setForeground(1, Qt::darkGray);
    }
    // The page that holds the amount, else the first with a value marked.
    int number = l.sources.value(int(Field::Importo)).page;
    // Finds the lowest page above zero whatever the order of the sources: 3, 0 and 2 give first 3,
    // then skip 0, then settle on 2. With no page known at all, page 1 is shown.
    if (number <= 0)
        for (const reading::ValueSource &s : l.sources)
            if (s.page > 0 && (number <= 0 || s.page < number))
                number = s.page;
    if (number <= 0)
        number = 1;
    double scale = 1;
    const QImage page = pageImage(l, number, &scale);
    if (page.isNull())
        pnlPagina->clear(QStringLiteral("La pagina non si può mostrare."));
    else
        pnlPagina->showPage(page, scale, l.sources, number);
}

void TfrmImporta::btnAggiungiClick() {
    seams::FileDialogRequest request;
    request.title = QStringLiteral("Selezionare la bolletta o la fattura elettronica da "
                                   "importare:");
    request.filter = QStringLiteral(
        "Bollette e fatture (*.pdf *.PDF *.png *.PNG *.jpg *.JPG *.jpeg *.JPEG *.tif *.TIF "
        "*.tiff *.TIFF *.bmp *.BMP *.xml *.XML *.p7m *.P7M *.zip *.ZIP);;"
        "Fatture elettroniche (*.xml *.XML *.p7m *.P7M *.zip *.ZIP);;Tutti i file (*)");
    // A file chosen here does not go through invoiceFiles(), so under "Tutti i file" its ending is
    // not checked before it is read. An empty path means that nothing was chosen.
    const QString file = seams::fileDialog(this, request);
    if (!file.isEmpty())
        addFiles({file});
}

void TfrmImporta::btnTogliClick() {
    QTreeWidgetItem *item = lstFatture->currentItem();
    const int i = item ? item->data(State, kLineRole).toInt() : -1;
    // The Canc key also leads here without passing through the button, so the busy state has to be
    // tested again.
    if (m_busy || i < 0 || size_t(i) >= m_lineFiles.size())
        return;
    // The path comes from m_lineFiles and not from the line, whose file names the member when it
    // came from a ZIP. Removing it takes away all the cards of that file.
    m_files.removeAll(m_lineFiles[size_t(i)]);
    // The other files are not read again; their cards are looked up again without the file's.
    startWork();
}

void TfrmImporta::btnImportaClick() {
    if (m_busy)
        return;
    QSet<int> chosen;
    for (int i = 0; i < lstFatture->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = lstFatture->topLevelItem(i);
        if (item->checkState(State) == Qt::Checked)
            chosen.insert(item->data(State, kLineRole).toInt());
    }
    if (chosen.isEmpty())
        return;
    setBusy(true, QStringLiteral("Salvataggio delle schede in corso..."));
    auto *watcher = new QFutureWatcher<einvoice::Stored>(this);
    connect(watcher, &QFutureWatcher<einvoice::Stored>::finished, this, [this, watcher] {
        const einvoice::Stored s = watcher->result();
        watcher->deleteLater();
        // The cards stored here are in the list as stored: no need to look them up again.
        m_archiveSeen = stampOf(programfolder::file(QLatin1String(Archive::kFileName)));
        setBusy(false, QString());
        showPlan();
        // A failed save may still have stored some cards, so the error message tells how many went
        // in before it stopped.
        if (s.ok)
            seams::information(this, s.stored == 1
                                         ? QStringLiteral("È stata inserita in archivio 1 scheda.")
                                         : QStringLiteral("Sono state inserite in archivio %1 "
                                                          "schede.")
                                               .arg(s.stored));
        else
            seams::error(this, QStringLiteral("Attenzione: sono state inserite in archivio %1 "
                                              "schede, poi il salvataggio si è interrotto: "
                                              "%2\n\r\n\rAccertarsi di possedere i privilegi di "
                                              "scrittura nella cartella di installazione del "
                                              "programma.")
                                   .arg(s.stored)
                                   .arg(s.error));
        emit workFinished();
    });
    // The worker changes the window's own plan, not a copy. Until it ends m_plan must be neither
    // replaced nor destroyed: m_busy holds back every caller of startWork(), and reject() and
    // closeEvent() keep the window open.
    einvoice::Plan *plan = &m_plan;
    std::vector<char> take(m_plan.lines.size(), 0);
    for (int i : chosen)
        take[size_t(i)] = 1;
    watcher->setFuture(QtConcurrent::run([plan, take] {
        // The index of a line is its distance from the first one. This works only while store()
        // hands over references to the elements of plan->lines themselves; a copy, or a vector
        // that has moved, would give a meaningless index.
        const einvoice::Line *first = plan->lines.data();
        return einvoice::store(
            *plan, [&](const einvoice::Line &l) { return take[size_t(&l - first)] != 0; });
    }));
}

void TfrmImporta::lstFattureDblClick(QTreeWidgetItem *item) {
    if (!item || m_busy)
        return;
    const int i = item->data(State, kLineRole).toInt();
    if (i < 0 || size_t(i) >= m_plan.lines.size())
        return;
    // A copy, so what attachDocuments() changes for the editor does not reach the plan.
    einvoice::Line line = m_plan.lines[size_t(i)];
    // A card read from a page opens whether complete or not: a person checks it there.
    const bool fromPage = line.document != nullptr;
    // An electronic invoice opens only when incomplete; a complete one is saved by its tick. Cards
    // already present or stored and unreadable files do not open.
    if (!(line.state == einvoice::State::Incompleta ||
          (fromPage && line.state == einvoice::State::Nuova && !line.stored)))
        return;
    // Asked before the documents are copied, so that without an editor nothing is left in the
    // folder.
    CardEditor *editor = cardeditor::current();
    if (!editor)
        return;
    // The card names its documents, so they go into the folder now, as the attached-files
    // window copies a chosen file at once; the card itself waits for Salva.
    if (!einvoice::attachDocuments(line))
        seams::warning(this, QStringLiteral("Attenzione: non è stato possibile copiare %1 "
                                            "nella cartella dei documenti allegati; la scheda "
                                            "viene aperta senza documenti.")
                                 .arg(fromPage ? QStringLiteral("la bolletta")
                                               : QStringLiteral("la fattura")));
    // The editor is given the first missing field, or the amount when nothing is missing, as with
    // a complete card opened for checking.
    editor->startCardToComplete(line.card,
                                line.missing.isEmpty() ? Field::Importo : line.missing.first());
    accept();
}

// Canc is consumed here, even while busy, when btnTogliClick() does nothing. With no current line
// it goes on to the normal handling.
bool TfrmImporta::eventFilter(QObject *watched, QEvent *e) {
    if (watched == lstFatture && (e->type() == QEvent::FocusIn || e->type() == QEvent::FocusOut))
        lstFatture->update();
    if (watched == lstFatture && e->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(e)->key() == Qt::Key_Delete && lstFatture->currentItem()) {
        btnTogliClick();
        return true;
    }
    return QDialog::eventFilter(watched, e);
}

bool TfrmImporta::event(QEvent *e) {
    // Back at the window after another program (or the editor) wrote the archive: the cards
    // are looked up again, the files are not read again.
    if (e->type() == QEvent::WindowActivate && !m_busy && !m_files.isEmpty() &&
        stampOf(programfolder::file(QLatin1String(Archive::kFileName))) != m_archiveSeen)
        QTimer::singleShot(0, this, [this] {
            if (!m_busy)
                startWork();
        });
    return QDialog::event(e);
}

// The title bar's close button arrives here, while Esc and Chiudi go to reject(), so both have to
// refuse while work is running.
void TfrmImporta::closeEvent(QCloseEvent *e) {
    if (m_busy)
        e->ignore();
    else
        QDialog::closeEvent(e);
}

void TfrmImporta::reject() {
    // The work in flight uses the window's list of cards: the window stays until it ends.
    if (!m_busy)
        QDialog::reject();
}
