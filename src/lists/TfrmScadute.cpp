/*
 * Configures the shared deadline dialog to list unpaid cards past their due date, passing it the
 * mode, texts and banner.
 */
#include "lists/TfrmScadute.h"

TfrmScadute::TfrmScadute(QWidget *owner)
    : DeadlineListDialog(owner, lists::Deadline::Overdue, QStringLiteral("frmScadute"),
                         QStringLiteral(" Riepilogo bollette scadute e non pagate"),
                         QStringLiteral("Riepilogo bollette scadute e non pagate"),
                         QStringLiteral(":/lists/banner_scadute.svg")) {}
