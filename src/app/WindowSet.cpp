#include "app/WindowSet.h"

#include "base/Clock.h"
#include "app/TfrmPassword.h"
#include "app/TfrmAvvio.h"
#include "app/TfrmCambiaPassword.h"
#include "app/HelpPages.h"
#include "app/TfrmGuida.h"
#include "app/TfrmInfo.h"
#include "app/TfrmSplash.h"
#include "editor/TfrmBolletta.h"
#include "media/TfrmZoom.h"
#include "media/TfrmWebCam.h"
#include "editor/TfrmCalendario.h"
#include "media/TfrmAllegaCartella.h"
#include "lists/TfrmSospesi.h"
#include "lists/TfrmScadute.h"
#include "export/TfrmExpBollette.h"
#include "lists/TfrmTrovaBollette.h"
#include "printing/TfrmAnteprimaPrev.h"
#include "printing/TfrmStampaBol.h"
#include "summary/TfrmMenuRiepCosti.h"
#include "summary/TfrmRiepCosti.h"
#include "calendar/CalendarActions.h"
#include "calendar/TfrmAttese.h"
#include "backup/TfrmCopie.h"
#include "archive/Archive.h"
#include "archive/ProgramFolder.h"
#include "sync/Base.h"
#include "sync/FolderWatch.h"
#include "sync/TfrmConflitti.h"
#include "import/TfrmImporta.h"
#include "trend/TfrmAndamento.h"
#include "lists/DeadlineListDialog.h"
#include "ui/CardEditor.h"
#include "ui/Seams.h"
#include "ui/Tools.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <algorithm>
#include <memory>
#include <QPointer>

namespace {

// A tool's window: a fresh dialog for each opening, gone when it closes.
template <class Window> int openDialog(QWidget *parent)
{
    QPointer<QDialog> d = new Window(parent);
    const int result = seams::runModal(d);
    delete d.data();
    return result;
}

// The windows the editor opens by name, and the import as the taker of dropped invoices.
void registerWindows()
{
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
    tools::addWindow(QStringLiteral("frmGuida.bolletta"), [](QWidget *parent) {
        TfrmGuida::openPage(parent, helpEditorPage());
        return 0;
    });
    tools::setDropTool(QStringLiteral("btnImporta"), &TfrmImporta::invoiceFiles,
                       [](QWidget *parent, const QStringList &files) {
                           return TfrmImporta::run(parent, files);
                       });
}

// The main menu's row of tools, in the order it shows them; the due lists' right-click menu
// opens the first two by name.
void registerTools()
{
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
    tools::add({QStringLiteral("btnConflitti"), QStringLiteral("Copie in conflitto"),
                QStringLiteral("Unisce all'archivio le copie in conflitto lasciate dal programma "
                               "di sincronizzazione (Syncthing, Nextcloud, Dropbox)"),
                QStringLiteral(":/app/tool-conflitti.svg"), openDialog<TfrmConflitti>, [] {
                    const syncing::FolderWatch *watch = syncing::FolderWatch::current();
                    return watch ? watch->hasConflicts()
                                 : syncing::hasConflicts(programfolder::path());
                }});
}

std::unique_ptr<syncing::FolderWatch> g_watch;
bool g_conflictsOpen = false;

// Opens the conflict window over the screen in use, once no other dialog is up and the user
// is past the login.
void openConflictsWhenFree() {
    if (g_conflictsOpen || !g_watch || !g_watch->hasConflicts())
        return;
    WindowSet &s = windowSet();
    QWidget *over = nullptr;
    for (QWidget *w : {static_cast<QWidget *>(s.frmBolletta), static_cast<QWidget *>(s.frmAvvio)})
        if (w && w->isVisible())
            over = w;
    if (!over || QApplication::activeModalWidget()) {
        QTimer::singleShot(1500, g_watch.get(), [] { openConflictsWhenFree(); });
        return;
    }
    g_conflictsOpen = true;
    tools::open(QStringLiteral("btnConflitti"), over);
    g_conflictsOpen = false;
}

// A card the editor shows that changed in the archive behind its back is shown as it is now.
void showChangedCard(const std::vector<qint64> &changed, bool tell) {
    CardEditor *editor = cardeditor::current();
    if (!editor)
        return;
    const auto position = editor->shownPosition();
    if (!position || std::find(changed.begin(), changed.end(), *position) == changed.end())
        return;
    Archive archive(programfolder::path(), Archive::Mode::ReadOnly);
    const auto now = archive.open() ? archive.readCard(*position) : std::nullopt;
    archive.close();
    if (!now)
        return;
    char a[kRecordSize], b[kRecordSize];
    editor->cardOnScreen().encode(a);
    now->encode(b);
    if (syncing::cardHash(a) == syncing::cardHash(b))
        return; // the editor's own save, or the same card
    editor->showCard(*now, *position);
    QWidget *window = windowSet().frmBolletta;
    if (tell && window && window->isVisible())
        seams::warning(window,
                       QStringLiteral("Attenzione: la scheda %1 è stata cambiata nell'archivio da "
                                      "un altro programma o dall'altro computer.\r\n\r\n"
                                      "Ora è mostrata com'è nell'archivio.")
                           .arg(*position));
}


} // namespace

void WindowSet::show(Screen screen)
{
    QWidget *const work[] = {frmBolletta, frmMenuRiepCosti};
    if (screen == Screen::Menu) {
        if (frmAvvio)
            frmAvvio->show();
        for (QWidget *w : work)
            if (w && w != frmAvvio && w->isVisible())
                w->hide();
        return;
    }
    QWidget *to = screen == Screen::Editor ? static_cast<QWidget *>(frmBolletta)
                                           : static_cast<QWidget *>(frmMenuRiepCosti);
    if (to)
        to->show();
    if (frmAvvio && frmAvvio != to)
        frmAvvio->hide();
}

WindowSet &windowSet()
{
    static WindowSet s;
    return s;
}

namespace {

// The screen windows (login, menu, editor, summary criteria) are plain widgets, which a screen
// reader would take for an unnamed filler; they are windows, named by their titles.
QAccessibleInterface *screenWindowInterface(const QString &className, QObject *object) {
    if (!object || !object->isWidgetType() ||
        className != QLatin1String(object->metaObject()->className()) ||
        !className.startsWith(QLatin1String("Tfrm")))
        return nullptr;
    auto *w = static_cast<QWidget *>(object);
    if (!w->isWindow() || qobject_cast<QDialog *>(w))
        return nullptr;
    return new QAccessibleWidget(w, QAccessible::Window);
}

} // namespace

void createWindowSet()
{
    WindowSet &s = windowSet();
    static const bool screensExposed = [] {
        QAccessible::installFactory(screenWindowInterface);
        return true;
    }();
    Q_UNUSED(screensExposed);
    registerTools();
    registerWindows();
    s.frmPassword = new TfrmPassword;
    s.frmAvvio = new TfrmAvvio;
    s.frmCambiaPassword = new TfrmCambiaPassword;
    s.frmGuida = new TfrmGuida;
    s.frmInfo = new TfrmInfo;
    s.frmSplash = new TfrmSplash;
    s.frmBolletta = new TfrmBolletta;
    s.frmZoom = new TfrmZoom;
    s.frmWebCam = new TfrmWebCam;
    s.frmCalendario = new TfrmCalendario;
    s.frmAllegaCartella = new TfrmAllegaCartella;
    s.frmSospesi = new TfrmSospesi;
    s.frmScadute = new TfrmScadute;
    s.frmExpBollette = new TfrmExpBollette;
    s.frmTrovaBollette = new TfrmTrovaBollette;
    s.frmAnteprimaPrev = new TfrmAnteprimaPrev;
    s.frmStampaBol = new TfrmStampaBol;
    s.frmMenuRiepCosti = new TfrmMenuRiepCosti;
    s.frmRiepCosti = new TfrmRiepCosti;
    cardeditor::setCurrent(s.frmBolletta);
}

void watchFolder(const QString &folder) {
    syncing::finishInterrupted(folder);
    g_watch = std::make_unique<syncing::FolderWatch>(folder);
    QObject::connect(g_watch.get(), &syncing::FolderWatch::conflictsChanged, [](bool present) {
        tools::refresh();
        if (present)
            QTimer::singleShot(0, g_watch.get(), [] { openConflictsWhenFree(); });
    });
    QObject::connect(g_watch.get(), &syncing::FolderWatch::archiveChanged,
                     [](const std::vector<qint64> &changed, bool, bool tell) {
                         showChangedCard(changed, tell);
                     });
}

void destroyWindowSet()
{
    g_watch.reset();
    WindowSet &s = windowSet();
    cardeditor::setCurrent(nullptr);
    tools::onRefresh({});
    tools::clear();
    delete s.frmRiepCosti;
    s.frmRiepCosti = nullptr;
    delete s.frmMenuRiepCosti;
    s.frmMenuRiepCosti = nullptr;
    delete s.frmStampaBol;
    s.frmStampaBol = nullptr;
    delete s.frmAnteprimaPrev;
    s.frmAnteprimaPrev = nullptr;
    delete s.frmTrovaBollette;
    s.frmTrovaBollette = nullptr;
    delete s.frmExpBollette;
    s.frmExpBollette = nullptr;
    delete s.frmScadute;
    s.frmScadute = nullptr;
    delete s.frmSospesi;
    s.frmSospesi = nullptr;
    delete s.frmAllegaCartella;
    s.frmAllegaCartella = nullptr;
    delete s.frmCalendario;
    s.frmCalendario = nullptr;
    delete s.frmWebCam;
    s.frmWebCam = nullptr;
    delete s.frmZoom;
    s.frmZoom = nullptr;
    delete s.frmBolletta;
    s.frmBolletta = nullptr;
    delete s.frmSplash;
    s.frmSplash = nullptr;
    delete s.frmInfo;
    s.frmInfo = nullptr;
    delete s.frmGuida;
    s.frmGuida = nullptr;
    delete s.frmCambiaPassword;
    s.frmCambiaPassword = nullptr;
    delete s.frmAvvio;
    s.frmAvvio = nullptr;
    delete s.frmPassword;
    s.frmPassword = nullptr;
}
