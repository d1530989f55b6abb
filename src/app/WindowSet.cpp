/*
 * Makes, shows, finds and destroys the program's windows, and ties them to the tools, the card
 * editor and the watch of the archive's folder. createWindowSet() registers tools and windows,
 * sets the set running and makes the login; the others are made by SetWindow::get() when first
 * asked for. The watch starts at once, after the login's first paint, or just before the editor is
 * made, and its signals lead to the conflict window or to a fresh view of the card shown. The
 * state shared by these steps is in the g_ variables, and destroyWindowSet() takes it down before
 * the windows.
 */
#include "app/WindowSet.h"

#include "app/HelpPages.h"
#include "app/TfrmAvvio.h"
#include "app/TfrmCambiaPassword.h"
#include "app/TfrmGuida.h"
#include "app/TfrmInfo.h"
#include "app/TfrmPassword.h"
#include "app/TfrmSplash.h"
#include "archive/Archive.h"
#include "archive/ProgramFolder.h"
#include "backup/TfrmCopie.h"
#include "base/Clock.h"
#include "calendar/CalendarActions.h"
#include "calendar/TfrmAttese.h"
#include "editor/TfrmBolletta.h"
#include "editor/TfrmCalendario.h"
#include "export/TfrmExpBollette.h"
#include "import/TfrmImporta.h"
#include "lists/DeadlineListDialog.h"
#include "lists/TfrmScadute.h"
#include "lists/TfrmSospesi.h"
#include "lists/TfrmTrovaBollette.h"
#include "media/TfrmAllegaCartella.h"
#include "media/TfrmWebCam.h"
#include "media/TfrmZoom.h"
#include "printing/TfrmAnteprimaPrev.h"
#include "printing/TfrmStampaBol.h"
#include "summary/TfrmMenuRiepCosti.h"
#include "summary/TfrmRiepCosti.h"
#include "sync/Base.h"
#include "sync/FolderWatch.h"
#include "sync/TfrmConflitti.h"
#include "trend/TfrmAndamento.h"
#include "ui/CardEditor.h"
#include "ui/Seams.h"
#include "ui/Tools.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QDialog>
#include <QLocale>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

namespace {

// A tool's window: a fresh dialog for each opening, gone when it closes.
template <class Window> int openDialog(QWidget *parent) {
    // The modal loop can outlive the parent, which takes the dialog with it when destroyed. The
    // QPointer is null in that case, and deleting null does nothing.
    QPointer<QDialog> d = new Window(parent);
    const int result = seams::runModal(d);
    delete d.data();
    return result;
}

// The windows the editor and others open by name, and the import as the taker of dropped invoices.
void registerWindows() {
    // Not openDialog(), because the label has to be set between making the dialog and running it.
    tools::addWindow(QStringLiteral("frmTrovaBollette"), [](QWidget *parent) {
        QPointer<TfrmTrovaBollette> d = new TfrmTrovaBollette(parent);
        d->lblMemory->setText(QStringLiteral("bolletta")); // a card found goes to the editor
        const int result = seams::runModal(d);
        delete d.data();
        return result;
    });
    tools::addWindow(QStringLiteral("frmSospesi"), openDialog<TfrmSospesi>);
    tools::addWindow(QStringLiteral("frmScadute"), openDialog<TfrmScadute>);
    tools::addWindow(QStringLiteral("frmExpBollette"), openDialog<TfrmExpBollette>);
    // The help pages of the windows that have one of their own.
    for (const auto &[name, page] : {std::pair{"frmGuida.bolletta", &helpEditorPage},
                                     std::pair{"frmGuida.riepilogo", &helpSummaryPage},
                                     std::pair{"frmGuida.esportazione", &helpExportPage}})
        tools::addWindow(QString::fromLatin1(name), [page = page](QWidget *parent) {
            // page() is called at each opening, so registering a help page doesn't build it.
            TfrmGuida::openPage(parent, page());
            return 0;
        });
    tools::setDropTool(
        QStringLiteral("btnImporta"), &TfrmImporta::invoiceFiles,
        [](QWidget *parent, const QStringList &files) { return TfrmImporta::run(parent, files); });
}

// The main menu's row of tools, in the order it shows them; the due lists' right-click menu
// opens the first two by name.
void registerTools() {
    tools::add({QStringLiteral("btnCalendario"), QStringLiteral("Scadenze nel calendario"),
                QStringLiteral("Esporta le scadenze delle bollette da pagare e di quelle attese "
                               "in un file per il programma del calendario"),
                QStringLiteral(":/app/tool-calendario.svg"), [](QWidget *parent) {
                    calendaractions::exportCalendar(parent, appclock::today());
                    return 0;
                }});
    tools::add({QStringLiteral("btnAttese"), QStringLiteral("Bollette attese"),
                QStringLiteral("Le bollette che dovrebbero arrivare presto, secondo le bollette "
                               "che si ripetono"),
                QStringLiteral(":/app/tool-attese.svg"), openDialog<TfrmAttese>});
    tools::add({QStringLiteral("btnImporta"), QStringLiteral("Importa bollette"),
                QStringLiteral("Importa come schede le bollette in PDF, le scansioni e le foto "
                               "delle bollette, e le fatture elettroniche (.xml, .xml.p7m o lo "
                               "ZIP di Fatture e corrispettivi); anche trascinandole sul menu o "
                               "sull'editor"),
                QStringLiteral(":/app/tool-importa.svg"),
                [](QWidget *parent) { return TfrmImporta::run(parent); }});
    tools::add({QStringLiteral("btnAndamento"), QStringLiteral("Andamento delle spese"),
                QStringLiteral("Quanto costano le bollette mese per mese e anno per anno, tipo "
                               "per tipo, e le bollette di importo insolito"),
                QStringLiteral(":/app/tool-andamento.svg"), openDialog<TfrmAndamento>});
    tools::add({QStringLiteral("btnCopie"), QStringLiteral("Copie di sicurezza"),
                QStringLiteral("Le copie di sicurezza dei dati: crearle, verificarle, "
                               "ripristinarle"),
                QStringLiteral(":/app/tool-copie.svg"), openDialog<TfrmCopie>});
    // openConflictsWhenFree() opens this tool by its name, so the two strings have to stay the
    // same.
    tools::add({QStringLiteral("btnConflitti"), QStringLiteral("Copie in conflitto"),
                QStringLiteral("Unisce all'archivio le copie in conflitto lasciate dal programma "
                               "di sincronizzazione (Syncthing, Nextcloud, Dropbox)"),
                QStringLiteral(":/app/tool-conflitti.svg"), openDialog<TfrmConflitti>, [] {
                    // A running watch already knows the answer; without one, as before the login's
                    // first paint, the folder itself is looked at.
                    const syncing::FolderWatch *watch = syncing::FolderWatch::current();
                    return watch ? watch->hasConflicts()
                                 : syncing::hasConflicts(programfolder::path());
                }});
}

// Also the context of the timers that call openConflictsWhenFree(): resetting it drops those still
// pending.
std::unique_ptr<syncing::FolderWatch> g_watch;
// True while the conflict window's modal loop runs, in which timers still fire: it keeps a second
// window from opening over the first.
bool g_conflictsOpen = false;

// Opens the conflict window over the screen in use, once no other dialog is up and the user
// is past the login.
void openConflictsWhenFree() {
    // Asked again at every call, since the conflicts may be gone by the time a timer fires.
    if (g_conflictsOpen || !g_watch || !g_watch->hasConflicts())
        return;
    WindowSet &s = windowSet();
    QWidget *over = nullptr;
    // The last visible one wins, so the menu is preferred to the editor if both are up. made()
    // keeps this look from building either window.
    for (QWidget *w :
         {static_cast<QWidget *>(s.frmBolletta.made()), static_cast<QWidget *>(s.frmAvvio.made())})
        if (w && w->isVisible())
            over = w;
    if (!over || QApplication::activeModalWidget()) {
        // With neither the editor nor the menu on the screen, or with a dialog open, the call
        // repeats itself every 1.5 seconds until the way is free or the conflicts are gone.
        QTimer::singleShot(1500, g_watch.get(), [] { openConflictsWhenFree(); });
        return;
    }
    g_conflictsOpen = true;
    tools::open(QStringLiteral("btnConflitti"), over);
    g_conflictsOpen = false;
}

// A card the editor shows that changed in the archive behind its back is shown as it is now.
void showChangedCard(const std::vector<qint64> &changed, bool tell) {
    CardEditor *editor = cardeditor::existing();
    if (!editor)
        return;
    // There is no position when the editor shows no card of the archive; a card that isn't among
    // the changed ones is left alone too.
    const auto position = editor->shownPosition();
    if (!position || std::find(changed.begin(), changed.end(), *position) == changed.end())
        return;
    // Opened for reading alone and closed again before the warning, which stays up as long as the
    // user leaves it. If the archive or the card can't be read, the editor keeps what it shows.
    Archive archive(programfolder::path(), Archive::Mode::ReadOnly);
    const auto now = archive.open() ? archive.readCard(*position) : std::nullopt;
    archive.close();
    if (!now)
        return;
    // Both cards are put in their record form, so that they are compared as the archive would
    // store them.
    char a[kRecordSize], b[kRecordSize];
    editor->cardOnScreen().encode(a);
    now->encode(b);
    if (syncing::cardHash(a) == syncing::cardHash(b))
        return; // the editor's own save, or the same card
    editor->showCard(*now, *position);
    QWidget *window = windowSet().frmBolletta.made();
    // The card on the screen is replaced in any case; the message needs both the watch's wish to
    // tell and an editor the user can see.
    if (tell && window && window->isVisible())
        seams::warning(window,
                       QStringLiteral("Attenzione: la scheda %1 è stata cambiata nell'archivio da "
                                      "un altro programma o dall'altro computer.\r\n\r\n"
                                      "Ora è mostrata com'è nell'archivio.")
                           .arg(*position));
}

} // namespace

void WindowSet::show(Screen screen) {
    // A work screen not made yet is not on the screen either.
    QWidget *const work[] = {frmBolletta.made(), frmMenuRiepCosti.made()};
    if (screen == Screen::Menu) {
        // The conversion to a pointer makes the menu at its first showing; it gives null while the
        // set is not running. The menu is shown before the work screens are hidden, so there is no
        // gap without a window.
        if (frmAvvio)
            frmAvvio->show();
        for (QWidget *w : work)
            if (w && w->isVisible())
                w->hide();
        return;
    }
    // Asking for the editor here may make it, and so wait for the watch's first look; see
    // makeWindow<TfrmBolletta>().
    QWidget *to = screen == Screen::Editor ? static_cast<QWidget *>(frmBolletta)
                                           : static_cast<QWidget *>(frmMenuRiepCosti);
    if (to)
        to->show();
    if (QWidget *menu = frmAvvio.made(); menu && menu != to)
        menu->hide();
}

QWidget *WindowSet::named(const QString &objectName) {
    // All nineteen calls below run before the loop starts, but get() is reached for the matching
    // name alone: "frmZoom" makes the zoom window and leaves the other eighteen as they are.
    const auto look = [&](const char *name, auto &window) -> QWidget * {
        return objectName == QLatin1String(name) ? window.get() : nullptr;
    };
    for (QWidget *w :
         {look("frmPassword", frmPassword), look("frmAvvio", frmAvvio),
          look("frmCambiaPassword", frmCambiaPassword), look("frmGuida", frmGuida),
          look("frmInfo", frmInfo), look("frmSplash", frmSplash), look("frmBolletta", frmBolletta),
          look("frmZoom", frmZoom), look("frmWebCam", frmWebCam),
          look("frmCalendario", frmCalendario), look("frmAllegaCartella", frmAllegaCartella),
          look("frmSospesi", frmSospesi), look("frmScadute", frmScadute),
          look("frmExpBollette", frmExpBollette), look("frmTrovaBollette", frmTrovaBollette),
          look("frmAnteprimaPrev", frmAnteprimaPrev), look("frmStampaBol", frmStampaBol),
          look("frmMenuRiepCosti", frmMenuRiepCosti), look("frmRiepCosti", frmRiepCosti)})
        if (w)
            return w;
    return nullptr;
}

WindowSet &windowSet() {
    // Lives until the process ends and has no destructor that deletes windows: that is the work of
    // destroyWindowSet(), after which createWindowSet() can fill the same set again.
    static WindowSet s;
    return s;
}

namespace {

// The screen windows (login, menu, editor, summary criteria) are plain widgets, which a screen
// reader would take for an unnamed filler; they are windows, named by their titles.
QAccessibleInterface *screenWindowInterface(const QString &className, QObject *object) {
    // Qt asks with the object's own class name first and then with those of its base classes.
    // Answering for the own name alone, and for the Tfrm prefix, leaves all other widgets to Qt's
    // factories.
    if (!object || !object->isWidgetType() ||
        className != QLatin1String(object->metaObject()->className()) ||
        !className.startsWith(QLatin1String("Tfrm")))
        return nullptr;
    auto *w = static_cast<QWidget *>(object);
    // Dialogs keep the interface Qt gives them, and widgets inside a window are not windows
    // themselves.
    if (!w->isWindow() || qobject_cast<QDialog *>(w))
        return nullptr;
    return new QAccessibleWidget(w, QAccessible::Window);
}

} // namespace

namespace {

void startWatch(const QString &folder, syncing::FolderWatch::FirstLook first) {
    // Comes before the watch is made, so that the first look sees the folder as this call leaves
    // it.
    syncing::finishInterrupted(folder);
    g_watch = std::make_unique<syncing::FolderWatch>(folder, first);
    QObject::connect(g_watch.get(), &syncing::FolderWatch::conflictsChanged, [](bool present) {
        tools::refresh();
        // Queued rather than called: the modal loop of the conflict window would otherwise run
        // inside the watch's signal.
        if (present)
            QTimer::singleShot(0, g_watch.get(), [] { openConflictsWhenFree(); });
    });
    QObject::connect(g_watch.get(), &syncing::FolderWatch::archiveChanged,
                     [](const std::vector<qint64> &changed, bool, bool tell) {
                         showChangedCard(changed, tell);
                     });
}

bool g_running = false;              // between createWindowSet() and destroyWindowSet()
std::optional<QString> g_watchLater; // the folder whose watch starts once the login is painted

// Starts the watch watchFolderOnceShown() asked for, if it has not started yet.
void startWatchNow();

// Starts the watch on the first paint of the login window, once that paint is over.
class AfterFirstPaint : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override {
        // A filter sees the event before the widget does, so the paint is still to come here; the
        // zero timer puts the start after it. The timer hangs on qApp because this object is about
        // to go, and deleteLater() is used because it is still running its own method.
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            QTimer::singleShot(0, qApp, [] { startWatchNow(); });
            deleteLater();
        }
        return QObject::eventFilter(watched, event);
    }
};

template <class Window> Window *makeWindow() {
    // Made without a parent: the set owns the window and destroyWindowSet() deletes it.
    return new Window;
}

// The editor is what shows cards: the watch's first look is over before it is made.
template <> TfrmBolletta *makeWindow<TfrmBolletta>() {
    // A start still put off has to happen before the wait, or g_watch would be null and the editor
    // would be made without a first look. Where no watch was asked for, there is nothing to wait
    // for.
    startWatchNow();
    if (g_watch)
        g_watch->waitForFirstLook();
    return new TfrmBolletta;
}

} // namespace

template <class Window> Window *SetWindow<Window>::get() const {
    // m_window is set once the constructor has returned. Until then made() gives null, and a
    // window that asked the set for itself while being built would start a second one.
    if (!m_window && g_running)
        m_window = makeWindow<Window>();
    return m_window;
}

// get() is defined in this file, not in the header, so every window class of the set needs its
// line here to link. A new class also needs a member in WindowSet, a look() in named() and a
// destroy() at the end.
template class SetWindow<TfrmPassword>;
template class SetWindow<TfrmAvvio>;
template class SetWindow<TfrmCambiaPassword>;
template class SetWindow<TfrmGuida>;
template class SetWindow<TfrmInfo>;
template class SetWindow<TfrmSplash>;
template class SetWindow<TfrmBolletta>;
template class SetWindow<TfrmZoom>;
template class SetWindow<TfrmWebCam>;
template class SetWindow<TfrmCalendario>;
template class SetWindow<TfrmAllegaCartella>;
template class SetWindow<TfrmSospesi>;
template class SetWindow<TfrmScadute>;
template class SetWindow<TfrmExpBollette>;
template class SetWindow<TfrmTrovaBollette>;
template class SetWindow<TfrmAnteprimaPrev>;
template class SetWindow<TfrmStampaBol>;
template class SetWindow<TfrmMenuRiepCosti>;
template class SetWindow<TfrmRiepCosti>;

void createWindowSet() {
    WindowSet &s = windowSet();
    // The static runs its initialiser once per process, so creating the set again doesn't install
    // the factory twice.
    static const bool screensExposed = [] {
        QAccessible::installFactory(screenWindowInterface);
        return true;
    }();
    Q_UNUSED(screensExposed);
    // Process-wide formats (decimal comma, dd/mm/yyyy dates), whichever window comes first.
    QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy));
    registerTools();
    registerWindows();
    // Has to precede the request for the login window below: get() makes nothing while this is
    // false.
    g_running = true;
    // Whoever hands a card to the editor makes it, if the user has not opened it yet.
    cardeditor::setMaker([](bool make) -> CardEditor * {
        WindowSet &set = windowSet();
        // Without make, an editor not opened yet stays unmade and the answer is null.
        return make ? set.frmBolletta.get() : set.frmBolletta.made();
    });
    s.frmPassword.get();
}

void watchFolder(const QString &folder) {
    startWatch(folder, syncing::FolderWatch::FirstLook::Now);
}

void watchFolderOnceShown(const QString &folder) {
    g_watchLater = folder;
    // The filter is a child of the login window, so it goes with it if no paint ever comes.
    // Whichever comes first, that paint or the making of the editor, starts the watch.
    if (TfrmPassword *login = windowSet().frmPassword)
        login->installEventFilter(new AfterFirstPaint(login));
}

namespace {

void startWatchNow() {
    // The exchange empties g_watchLater before the watch starts, so the second of the two triggers
    // finds nothing to do. The folder taken out lives until the end of the statement, long enough
    // for the reference startWatch() takes.
    if (g_watchLater)
        startWatch(*std::exchange(g_watchLater, std::nullopt),
                   syncing::FolderWatch::FirstLook::OnThread);
}

} // namespace

void destroyWindowSet() {
    // The watch goes first, so that none of its signals or timers reaches a window being
    // destroyed; with the folder forgotten, a start still queued on qApp does nothing.
    g_watchLater.reset();
    g_watch.reset();
    WindowSet &s = windowSet();
    // From here on get() makes no window, so a destructor that asks for one already deleted gets
    // null instead of a new one.
    g_running = false;
    cardeditor::setMaker({});
    tools::onRefresh({});
    tools::clear();
    // The pointer is cleared before the window's destructor runs, so made() doesn't hand out a
    // window half destroyed. A window never made is null, and deleting it does nothing.
    const auto destroy = [](auto &window) { delete std::exchange(window.m_window, nullptr); };
    destroy(s.frmRiepCosti);
    destroy(s.frmMenuRiepCosti);
    destroy(s.frmStampaBol);
    destroy(s.frmAnteprimaPrev);
    destroy(s.frmTrovaBollette);
    destroy(s.frmExpBollette);
    destroy(s.frmScadute);
    destroy(s.frmSospesi);
    destroy(s.frmAllegaCartella);
    destroy(s.frmCalendario);
    destroy(s.frmWebCam);
    destroy(s.frmZoom);
    destroy(s.frmBolletta);
    destroy(s.frmSplash);
    destroy(s.frmInfo);
    destroy(s.frmGuida);
    destroy(s.frmCambiaPassword);
    destroy(s.frmAvvio);
    destroy(s.frmPassword);
}
