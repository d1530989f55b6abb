/*
 * Gives tests access to the program's windows, singly by object name or all together, and runs the
 * whole set over a temporary folder. RunningWindowSet ties the order together: folder and doubles
 * first, then the cards, then the windows.
 */
#include "Windows.h"

#include "app/TfrmAvvio.h"
#include "app/TfrmCambiaPassword.h"
#include "app/TfrmGuida.h"
#include "app/TfrmInfo.h"
#include "app/TfrmPassword.h"
#include "app/TfrmSplash.h"
#include "app/WindowSet.h"
#include "editor/TfrmBolletta.h"
#include "editor/TfrmCalendario.h"
#include "export/TfrmExpBollette.h"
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

#include <QTreeWidget>

QList<QWidget *> allWindows() {
    const WindowSet &s = windowSet();
    return {s.frmPassword,  s.frmAvvio,         s.frmCambiaPassword, s.frmGuida,
            s.frmInfo,      s.frmSplash,        s.frmBolletta,       s.frmZoom,
            s.frmWebCam,    s.frmCalendario,    s.frmAllegaCartella, s.frmSospesi,
            s.frmScadute,   s.frmExpBollette,   s.frmTrovaBollette,  s.frmAnteprimaPrev,
            s.frmStampaBol, s.frmMenuRiepCosti, s.frmRiepCosti};
}

QWidget *windowNamed(const QString &name) {
    QWidget *w = windowSet().named(name);
    // The name is compared again, so a window that the lookup returns under a different object
    // name counts as not found.
    return w && w->objectName() == name ? w : nullptr;
}

RunningWindowSet::RunningWindowSet(const QList<TScheda> &cards) {
    // The members are built before this body, so the program folder is already set and the hooks
    // are in place when the windows are made.
    if (!cards.isEmpty())
        writeCards(folder.path(), cards);
    createWindowSet();
}

// Members are destroyed after this body, in reverse order, so closing windows still find the hooks
// and the folder.
RunningWindowSet::~RunningWindowSet() { destroyWindowSet(); }

QStringList column(const QTreeWidget *tree, int c) {
    QStringList out;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        out << tree->topLevelItem(i)->text(c);
    return out;
}
