/*
 * Configures the shared deadline dialog for unpaid cards whose notice period has begun, passing it
 * the mode, texts and banner.
 */
#include "lists/TfrmSospesi.h"

TfrmSospesi::TfrmSospesi(QWidget *owner)
    : DeadlineListDialog(owner, lists::Deadline::Due, QStringLiteral("frmSospesi"),
                         QStringLiteral(" Riepilogo bollette in scadenza o scadute"),
                         QStringLiteral("Riepilogo bollette in scadenza o scadute"),
                         QStringLiteral(":/lists/banner_sospesi.svg")) {}
