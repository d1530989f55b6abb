/*
 * Configures SheetDialog for the printer: Output::Print sends the filled sheet to printReport,
 * while the texts and the logo set this window's look.
 */
#include "printing/TfrmStampaBol.h"

TfrmStampaBol::TfrmStampaBol(QWidget *owner, const sheet::SheetValues &values)
    : SheetDialog(owner, Output::Print,
                  {QStringLiteral("frmStampaBol"), QStringLiteral(" Stampa scheda"),
                   QStringLiteral("Stampa dati con foto."),
                   QStringLiteral("Stampa dati senza foto."), QStringLiteral("Stampa"),
                   QStringLiteral(":/printing/logo_stampa.svg")},
                  values) {}
