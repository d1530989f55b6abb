/*
 * Shows the backup copies of the program folder in a list and lets the user create, verify and
 * restore them. Each slow job goes through run(), which does the work on another thread and gets
 * back an Outcome, a function that tells the result on the window's thread. While a job runs,
 * m_busy keeps the buttons disabled and the window open. The rows of lstCopie and the entries of
 * m_shown stand in the same order, and selected() relies on that to go from row to entry.
 * backupAtClose() stands apart: it uses none of the window's members and shows a progress dialog
 * of its own.
 */
#include "backup/TfrmCopie.h"

#include "archive/ProgramFolder.h"
#include "backup/Changes.h"
#include "base/Clock.h"
#include "ui/CardEditor.h"
#include "ui/DialogFrame.h"
#include "ui/ScreenFrame.h"
#include "ui/Seams.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QShowEvent>
#include <QTreeWidget>
#include <QtConcurrent/QtConcurrentRun>

namespace {

const QString kDateFormat = QStringLiteral("dd/MM/yyyy HH:mm");

// Picks the unit by size, in steps of 1024, and writes the number the Italian way, with a decimal
// comma: 1536 bytes give "1,5 KB", 1572864 give "1,5 MB" and 1610612736 give "1,50 GB".
QString sizeText(qint64 bytes) {
    const QLocale italian(QLocale::Italian, QLocale::Italy);
    if (bytes < 1024 * 1024)
        return italian.toString(double(bytes) / 1024, 'f', 1) + QStringLiteral(" KB");
    if (bytes < 1024ll * 1024 * 1024)
        return italian.toString(double(bytes) / (1024 * 1024), 'f', 1) + QStringLiteral(" MB");
    return italian.toString(double(bytes) / (1024.0 * 1024 * 1024), 'f', 2) + QStringLiteral(" GB");
}

QPushButton *makeButton(QWidget *parent, const char *name, const QString &text, QRect geometry,
                        const QString &description) {
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    b->setGeometry(geometry);
    // A screen reader gets the name without the dots, "Ripristina" for "Ripristina...".
    b->setAccessibleName(QString(text).remove(QStringLiteral("...")));
    b->setAccessibleDescription(description);
    b->setToolTip(description);
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter would then press
    // one of them, even with the focus on the list.
    b->setAutoDefault(false);
    return b;
}

QLabel *makeLabel(QWidget *parent, const char *name, const QString &text, QRect geometry) {
    auto *l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    l->setGeometry(geometry);
    l->setWordWrap(true);
    return l;
}

// The first lines of a long list of findings, for a message box.
QString firstLines(const QStringList &lines, int most = 8) {
    // mid() copes with a list shorter than most, and the closing line appears only when something
    // was cut: 10 findings with most = 8 give 8 lines and "... e altri 2 problemi".
    QString out = lines.mid(0, most).join(QStringLiteral("\n"));
    if (lines.size() > most)
        out += QStringLiteral("\n... e altri %1 problemi").arg(lines.size() - most);
    return out;
}

// Runs work on a thread of its own while the window's thread keeps handling events, as the
// windows' work does (a QFutureWatcher), waiting in a local event loop for its end.
template <class T> T runAside(const std::function<T()> &work) {
    QFutureWatcher<T> watcher;
    QEventLoop loop;
    // Connected before setFuture(), so that the end of a very short job can't be missed.
    QObject::connect(&watcher, &QFutureWatcher<T>::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(QtConcurrent::run(work));
    // A job that is already over needs no loop. One that ends between this test and exec() still
    // stops the loop, because the watcher emits finished() from an event that is handled only once
    // the loop runs.
    if (!watcher.isFinished())
        loop.exec();
    return watcher.result();
}

QString copyName(const QString &file) {
    return QFileInfo(file).fileName();
}

} // namespace

TfrmCopie::TfrmCopie(QWidget *owner) : QDialog(owner) {
    setObjectName(QStringLiteral("frmCopie"));
    setWindowTitle(QStringLiteral(" Copie di sicurezza"));
    setAccessibleName(QStringLiteral("Copie di sicurezza"));
    setFixedFrame(this, QSize(780, 440));
    // The controls are children of this background widget, so their coordinates are relative to
    // it.
    QWidget *back = fillWithGradient(this, QColor(0xB0, 0xC4, 0xDE), Qt::white);

    lblRigo01 = makeLabel(back, "lblRigo01",
                          QStringLiteral("Ogni copia contiene l'archivio delle bollette, le foto, "
                                         "i documenti allegati e la password di accesso. Le copie "
                                         "automatiche (una al giorno, le ultime sette) si fanno "
                                         "alla chiusura del programma dopo una modifica."),
                          QRect(12, 8, 756, 38));
    lstCopie = new QTreeWidget(back);
    lstCopie->setObjectName(QStringLiteral("lstCopie"));
    lstCopie->setAccessibleName(QStringLiteral("Elenco delle copie di sicurezza"));
    lstCopie->setGeometry(12, 52, 756, 262);
    lstCopie->setRootIsDecorated(false);
    lstCopie->setUniformRowHeights(true);
    lstCopie->setSelectionMode(QAbstractItemView::SingleSelection);
    lstCopie->setHeaderLabels({QStringLiteral("Data"), QStringLiteral("Tipo"),
                               QStringLiteral("Schede"), QStringLiteral("Dimensione"),
                               QStringLiteral("Verificata"), QStringLiteral("File")});
    // Only the first five columns get a width, 520 pixels together; the sixth, File, is the last
    // section, which a tree view stretches over what remains.
    const int widths[] = {130, 100, 70, 90, 130};
    for (int i = 0; i < 5; ++i)
        lstCopie->header()->resizeSection(i, widths[i]);
    lblVuoto = makeLabel(back, "lblVuoto",
                         QStringLiteral("Nessuna copia di sicurezza nella cartella Backup."),
                         QRect(30, 90, 700, 22));
    // FormShow() decides whether this shows, once the list has been read.
    lblVuoto->hide();
    lblStato = makeLabel(back, "lblStato", QString(), QRect(12, 320, 756, 20));
    barProgresso = new QProgressBar(back);
    barProgresso->setObjectName(QStringLiteral("barProgresso"));
    barProgresso->setAccessibleName(QStringLiteral("Avanzamento"));
    barProgresso->setGeometry(12, 344, 756, 20);
    // Progress is counted in thousandths; run() scales its values to this range.
    barProgresso->setRange(0, 1000);
    barProgresso->setValue(0);
    barProgresso->hide();

    // The buttons stand 6 pixels apart and end level with the list: 142 + 156 + 6 = 304 for the
    // third, 662 + 106 = 768 for the right edge. Widening one means moving those after it.
    const int y = 390, h = 34;
    btnCrea = makeButton(back, "btnCrea", QStringLiteral("Crea copia ora"), QRect(12, y, 124, h),
                         QStringLiteral("Scrive una nuova copia nella cartella Backup."));
    btnSalvaSu = makeButton(back, "btnSalvaSu", QStringLiteral("Salva una copia su..."),
                            QRect(142, y, 156, h),
                            QStringLiteral("Scrive una nuova copia dove si sceglie, per esempio "
                                           "su una chiavetta USB."));
    btnVerifica = makeButton(back, "btnVerifica", QStringLiteral("Verifica"), QRect(304, y, 90, h),
                             QStringLiteral("Controlla che la copia scelta sia integra."));
    btnRipristina =
        makeButton(back, "btnRipristina", QStringLiteral("Ripristina..."), QRect(400, y, 110, h),
                   QStringLiteral("Sostituisce i dati attuali con quelli della copia "
                                  "scelta."));
    btnRipristinaIn = makeButton(
        back, "btnRipristinaIn", QStringLiteral("Ripristina in..."), QRect(516, y, 140, h),
        QStringLiteral("Ripristina la copia scelta in una nuova cartella, lasciando com'è "
                       "quella attuale."));
    btnChiudi = makeButton(back, "btnChiudi", QStringLiteral("Chiudi"), QRect(662, y, 106, h),
                           QStringLiteral("Chiude la finestra."));

    connect(btnCrea, &QPushButton::clicked, this, &TfrmCopie::btnCreaClick);
    connect(btnSalvaSu, &QPushButton::clicked, this, &TfrmCopie::btnSalvaSuClick);
    connect(btnVerifica, &QPushButton::clicked, this, &TfrmCopie::btnVerificaClick);
    connect(btnRipristina, &QPushButton::clicked, this, &TfrmCopie::btnRipristinaClick);
    connect(btnRipristinaIn, &QPushButton::clicked, this, &TfrmCopie::btnRipristinaInClick);
    // Goes through reject(), which refuses while a job runs, as Escape does.
    connect(btnChiudi, &QPushButton::clicked, this, &TfrmCopie::reject);
    // The three buttons that need a chosen copy follow the selection, whether the user or the code
    // changes it.
    connect(lstCopie, &QTreeWidget::itemSelectionChanged, this, &TfrmCopie::updateButtons);
    setTabOrder(lstCopie, btnCrea);
    setTabOrder(btnCrea, btnSalvaSu);
    setTabOrder(btnSalvaSu, btnVerifica);
    setTabOrder(btnVerifica, btnRipristina);
    setTabOrder(btnRipristina, btnRipristinaIn);
    setTabOrder(btnRipristinaIn, btnChiudi);
    updateButtons();
}

void TfrmCopie::showEvent(QShowEvent *e) {
    QDialog::showEvent(e);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored; the window must then stay where it is and the list isn't read again.
    if (!e->spontaneous()) {
        centreWindow(this, true);
        FormShow();
    }
}

void TfrmCopie::closeEvent(QCloseEvent *e) {
    // The running job's Outcome and finished handler use this window, so it stays open until they
    // are done.
    if (m_busy)
        e->ignore();
    else
        QDialog::closeEvent(e);
}

// Escape and btnChiudi arrive here without a close event, so the test on m_busy is needed here as
// well.
void TfrmCopie::reject() {
    if (!m_busy)
        QDialog::reject();
}

// Reads the copies again and rebuilds the rows, at each opening and after each job. The copy
// chosen before stays chosen if it is still there; otherwise the first row is taken.
void TfrmCopie::FormShow() {
    // Must come before clear(), after which selected() finds no row. The path is copied because
    // the entry it belongs to goes away when m_shown is replaced.
    const QString keep = selected() ? selected()->file : QString();
    lstCopie->clear();
    m_shown = backup::list(programfolder::path());
    // Rows are added in the order of m_shown, and selected() depends on it: sorting the widget
    // alone would make the buttons act on the wrong copy.
    for (const backup::Entry &e : m_shown) {
        QString checked = QStringLiteral("Non ancora");
        if (e.checked == backup::Entry::Checked::Whole)
            checked = QStringLiteral("Sì, integra");
        else if (e.checked == backup::Entry::Checked::Damaged)
            checked = QStringLiteral("No, danneggiata");
        // A negative number of cards means that it isn't known and is shown as "?".
        auto *item = new QTreeWidgetItem(
            lstCopie, {e.date.toString(kDateFormat),
                       e.automatic ? QStringLiteral("Automatica") : QStringLiteral("A mano"),
                       e.cards < 0 ? QStringLiteral("?") : QString::number(e.cards),
                       sizeText(e.bytes), checked, e.name});
        item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
        item->setTextAlignment(3, Qt::AlignRight | Qt::AlignVCenter);
        // This emits itemSelectionChanged, so updateButtons() runs in the middle of the loop;
        // m_shown is already complete by then.
        if (e.file == keep)
            lstCopie->setCurrentItem(item);
    }
    lblVuoto->setVisible(m_shown.isEmpty());
    if (!m_shown.isEmpty() && !lstCopie->currentItem())
        lstCopie->setCurrentItem(lstCopie->topLevelItem(0));
    updateButtons();
    lstCopie->setFocus();
}

// Chooses the row of the given file. If the file isn't in the list, the selection stays as it was.
void TfrmCopie::selectFile(const QString &file) {
    // Comparing QFileInfo objects instead of strings matches the same file even when its path is
    // spelt differently.
    for (qsizetype row = 0; row < m_shown.size(); ++row)
        if (QFileInfo(m_shown.at(row).file) == QFileInfo(file))
            lstCopie->setCurrentItem(lstCopie->topLevelItem(int(row)));
    updateButtons();
}

// Gives the entry of the chosen row, or null if there is none. The pointer leads into m_shown and
// is good only until FormShow() fills it again, so work that outlives the caller must copy what it
// needs.
const backup::Entry *TfrmCopie::selected() const {
    QTreeWidgetItem *item = lstCopie->currentItem();
    // An item can be current without being selected, for instance after a Ctrl+click on the chosen
    // row; that counts as no choice.
    const int row = item && item->isSelected() ? lstCopie->indexOfTopLevelItem(item) : -1;
    return row >= 0 && row < m_shown.size() ? &m_shown.at(row) : nullptr;
}

// Sets each button from m_busy and the selection, so it has to be called after a change to either.
void TfrmCopie::updateButtons() {
    const bool one = selected() != nullptr;
    btnCrea->setEnabled(!m_busy);
    btnSalvaSu->setEnabled(!m_busy);
    btnVerifica->setEnabled(!m_busy && one);
    btnRipristina->setEnabled(!m_busy && one);
    btnRipristinaIn->setEnabled(!m_busy && one);
    btnChiudi->setEnabled(!m_busy);
}

// Starts work on another thread and returns at once. When work ends, the finished handler, on the
// window's thread, frees the window, reads the list again and calls the Outcome that work
// returned. There is no test on m_busy here: the callers make it before they start a job.
void TfrmCopie::run(const QString &what, std::function<Outcome(const backup::Progress &)> work) {
    m_busy = true;
    updateButtons();
    lblStato->setText(what);
    barProgresso->setValue(0);
    barProgresso->show();
    // The worker calls progress from its own thread, where widgets may not be touched, so the new
    // value is queued for the thread of the bar. The QPointer turns null if the bar is destroyed
    // first.
    QPointer<QProgressBar> bar = barProgresso;
    const backup::Progress progress = [bar](qint64 done, qint64 total) {
        // Multiplying before dividing keeps the fraction, which integer division would lose: 300
        // of 1200 bytes give 300000 / 1200 = 250. A total of 0 counts as no progress.
        const int value = total > 0 ? int(done * 1000 / total) : 0;
        QMetaObject::invokeMethod(
            bar,
            [bar, value] {
                if (bar)
                    bar->setValue(value);
            },
            Qt::QueuedConnection);
    };
    auto *watcher = new QFutureWatcher<Outcome>(this);
    connect(watcher, &QFutureWatcher<Outcome>::finished, this, [this, watcher] {
        // The Outcome is copied out of the watcher, which can then be deleted.
        const Outcome tell = watcher->result();
        watcher->deleteLater();
        // Cleared before FormShow(), whose updateButtons() would otherwise leave the buttons
        // disabled.
        m_busy = false;
        barProgresso->hide();
        lblStato->clear();
        // The list is read before the Outcome runs, so that createCopy() can select the new copy
        // in it.
        FormShow();
        if (tell)
            tell();
        // Comes last, when the list is up to date and the Outcome has returned.
        emit workDone();
    });
    // Both functions are captured by value, because run() has returned long before the worker is
    // done with them.
    watcher->setFuture(QtConcurrent::run([work, progress] { return work(progress); }));
}

void TfrmCopie::btnCreaClick() {
    createCopy(QString(), QStringLiteral("Copia di sicurezza creata"));
}

void TfrmCopie::btnSalvaSuClick() {
    // createCopy() makes the same test, but only after the file dialog; this one keeps the dialog
    // from opening during a job.
    if (m_busy)
        return;
    seams::FileDialogRequest request;
    request.save = true;
    request.title = QStringLiteral("Salva una copia di sicurezza");
    request.folder = QDir::homePath();
    request.fileName = backup::manualName(appclock::now());
    request.filter = QStringLiteral("Copie di sicurezza (*.zip)");
    request.defaultSuffix = QStringLiteral("zip");
    QString target = seams::fileDialog(this, request);
    // An empty name means that no file was chosen.
    if (target.isEmpty())
        return;
    // Completes a name that came back without the suffix: "casa" becomes "casa.zip", while
    // "casa.ZIP" stays as it is.
    if (!target.endsWith(QLatin1String(".zip"), Qt::CaseInsensitive))
        target += QStringLiteral(".zip");
    createCopy(target, QStringLiteral("Copia di sicurezza salvata"));
}

// Shared by both ways of creating a copy; doneText opens the message of success. The inner
// function is the Outcome, which alone may touch the window, since the outer one runs on the
// worker's thread.
void TfrmCopie::createCopy(const QString &target, const QString &doneText) {
    if (m_busy)
        return;
    // Read here, on the window's thread, and passed to the worker by value.
    const QString folder = programfolder::path();
    run(QStringLiteral("Copia di sicurezza in corso..."),
        [this, folder, target, doneText](const backup::Progress &p) {
            const backup::Created made = backup::create(folder, target, p);
            return Outcome([this, made, doneText] {
                if (!made.ok) {
                    seams::error(this, QStringLiteral("Attenzione: la copia di sicurezza %1 non "
                                                      "è riuscita.\n\r\n\r%2")
                                           .arg(copyName(made.file), made.error));
                    return;
                }
                // The new copy is the one chosen now: Verifica checks it.
                selectFile(made.file);
                QString text = QStringLiteral("%1: %2, %3 schede, %4.\n\r\n\r%5")
                                   .arg(doneText, copyName(made.file))
                                   .arg(made.cards)
                                   .arg(sizeText(made.bytes), QDir::toNativeSeparators(made.file));
                // Skipped symbolic links don't make the copy fail, but the user is told which ones
                // were left out.
                if (!made.skipped.isEmpty())
                    text += QStringLiteral("\n\r\n\rCollegamenti simbolici tralasciati: %1")
                                .arg(made.skipped.join(QStringLiteral(", ")));
                seams::information(this, text);
            });
        });
}

void TfrmCopie::btnVerificaClick() {
    const backup::Entry *entry = selected();
    if (m_busy || !entry)
        return;
    // Copied because entry points into m_shown, which FormShow() replaces before the Outcome uses
    // the name.
    const QString file = entry->file;
    run(QStringLiteral("Verifica in corso..."), [this, file](const backup::Progress &p) {
        const backup::Verification v = backup::verify(file, p);
        // Recorded while still on the worker's thread, so it is done before run() has the list
        // read again.
        backup::recordVerification(file, v);
        return Outcome([this, v, file] {
            if (v.status == backup::Verification::Status::Whole) {
                QString text = QStringLiteral("La copia %1 è integra: %2 schede, ogni file "
                                              "corrisponde al suo MANIFEST.")
                                   .arg(copyName(file))
                                   .arg(v.cards);
                // Problems on the cards are remarks about the archive's contents; the copy still
                // counts as whole.
                if (!v.cardProblems.isEmpty())
                    text += QStringLiteral("\n\r\n\rSegnalazioni sulle schede, come "
                                           "nell'archivio:\n%1")
                                .arg(firstLines(v.cardProblems));
                seams::information(this, text);
            } else {
                seams::warning(this, QStringLiteral("Attenzione: la copia %1 è danneggiata o "
                                                    "illeggibile.\n\r\n\r%2")
                                         .arg(copyName(file), firstLines(v.damage)));
            }
        });
    });
}

void TfrmCopie::btnRipristinaClick() {
    const backup::Entry *entry = selected();
    if (m_busy || !entry)
        return;
    const QString folder = programfolder::path();
    // Only the beginning of the folder's name is known before the restore; the message at the end
    // gives the full one, from movedTo.
    const QString aside = QDir::toNativeSeparators(backup::backupFolder(folder) +
                                                   QStringLiteral("prima-del-ripristino-"));
    // One arg() call with four strings fills all the places in a single pass, so a percent sign in
    // the file name isn't taken for another place.
    const QString question =
        QStringLiteral("Ripristinare la copia di sicurezza %1 del %2 (%3 schede)?\r\n\r\n"
                       "L'archivio delle bollette, le foto, i documenti allegati e la password "
                       "di accesso attuali saranno sostituiti da quelli della copia.\r\n\r\n"
                       "I file attuali non saranno cancellati: saranno spostati nella cartella "
                       "%4 seguita dalla data e dall'ora del ripristino.")
            .arg(entry->name, entry->date.toString(kDateFormat),
                 entry->cards < 0 ? QStringLiteral("?") : QString::number(entry->cards), aside);
    // The answer offered by default is No, so pressing Enter without reading doesn't replace the
    // data.
    if (!seams::confirmNoByDefault(this, question))
        return;
    // No card shown before the restore may be saved over the restored archive.
    if (CardEditor *editor = cardeditor::existing())
        editor->leave();
    restoreInto(entry->file, folder, true);
}

// Unlike btnRipristinaClick(), it asks for no confirmation and leaves the open card alone, since
// replace is false and the target is a folder the user has just picked.
void TfrmCopie::btnRipristinaInClick() {
    const backup::Entry *entry = selected();
    if (m_busy || !entry)
        return;
    seams::FileDialogRequest request;
    // The dialog picks a folder here, not a file.
    request.folders = true;
    request.title = QStringLiteral("Ripristina in una nuova cartella");
    request.folder = QDir::homePath();
    const QString target = seams::fileDialog(this, request);
    if (target.isEmpty())
        return;
    restoreInto(entry->file, target, false);
}

// Both restores end here. With replace true the copy takes the place of the current data; with
// false it goes into the chosen folder. The flag also decides what a failure message says about
// the files there.
void TfrmCopie::restoreInto(const QString &file, const QString &folder, bool replace) {
    run(QStringLiteral("Ripristino in corso..."),
        [this, file, folder, replace](const backup::Progress &p) {
            const backup::Restored r = backup::restore(file, folder, replace, p);
            // Recorded even when the restore fails, so that damage found on the way isn't lost.
            backup::recordVerification(file, r.verification);
            return Outcome([this, r, file, folder, replace] {
                if (!r.ok) {
                    QString why = r.error;
                    // The findings follow the error after a colon, cut to the first eight.
                    if (!r.verification.damage.isEmpty())
                        why += QStringLiteral(":\n") + firstLines(r.verification.damage);
                    seams::error(this, QStringLiteral("Attenzione: la copia %1 non è stata "
                                                      "ripristinata; %2\n\r\n\r%3")
                                           .arg(copyName(file),
                                                replace ? QStringLiteral("i dati attuali non "
                                                                         "sono stati toccati.")
                                                        : QStringLiteral("nulla è stato scritto "
                                                                         "nella cartella scelta."),
                                                why));
                    return;
                }
                QString text = QStringLiteral("Copia %1 ripristinata in %2: %3 schede.")
                                   .arg(copyName(file), QDir::toNativeSeparators(folder))
                                   .arg(r.cards);
                // Empty when no earlier files were moved; the message then leaves out this line.
                if (!r.movedTo.isEmpty())
                    text += QStringLiteral("\n\r\n\rI file precedenti sono nella cartella %1")
                                .arg(QDir::toNativeSeparators(r.movedTo));
                seams::information(this, text);
            });
        });
}

// Makes the automatic copy, if something changed since the start, and returns only when it is
// finished. It returns no value: a failure is told to the user, not to the caller.
void TfrmCopie::backupAtClose(QWidget *parent) {
    if (!backup::changedSinceStart())
        return;
    const QString folder = programfolder::path();
    // The null text for the cancel button gives a dialog without one, so the copy can't be
    // interrupted from here.
    QProgressDialog dialog(QStringLiteral("Copia di sicurezza automatica in corso..."), QString(),
                           0, 1000, parent);
    dialog.setObjectName(QStringLiteral("dlgCopiaAutomatica"));
    dialog.setWindowTitle(QStringLiteral(" Copie di sicurezza"));
    dialog.setAccessibleName(QStringLiteral("Copia di sicurezza automatica"));
    // runAside() keeps handling events, so without this the user could go on working in other
    // windows during the copy.
    dialog.setWindowModality(Qt::ApplicationModal);
    // In milliseconds: a copy that is over sooner doesn't make a dialog flash on the screen.
    dialog.setMinimumDuration(700);
    // Reaching 1000 would otherwise hide the dialog while the worker may still be finishing.
    dialog.setAutoClose(false);
    // The dialog lives on this function's stack, and a queued update may still be waiting when it
    // ends; the QPointer is null by then.
    QPointer<QProgressDialog> shown = &dialog;
    const backup::Created made = runAside<backup::Created>([folder, shown] {
        return backup::createAutomatic(folder, appclock::now(), [shown](qint64 done, qint64 total) {
            // The same thousandths as in run(), to fit the dialog's range of 0 to 1000.
            const int value = total > 0 ? int(done * 1000 / total) : 0;
            QMetaObject::invokeMethod(
                shown,
                [shown, value] {
                    if (shown)
                        shown->setValue(value);
                },
                Qt::QueuedConnection);
        });
    });
    dialog.close();
    if (made.ok) {
        // Only after a copy that succeeded: following a failure the changes stay noted.
        backup::forgetChanges();
        return;
    }
    seams::warning(parent, QStringLiteral("Attenzione: la copia di sicurezza automatica non è "
                                          "riuscita.\n\r\n\r%1\n\r\n\rI dati non sono stati "
                                          "toccati; una copia si può creare dalla finestra "
                                          "Copie di sicurezza del menu principale.")
                               .arg(made.error));
}
