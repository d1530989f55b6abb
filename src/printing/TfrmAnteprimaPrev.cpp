/*
 * Configures SheetDialog for the preview: it supplies Output::Preview, the window's texts and its
 * logo, and passes the values through, leaving the behaviour to the base class.
 */
#include "printing/TfrmAnteprimaPrev.h"

TfrmAnteprimaPrev::TfrmAnteprimaPrev(QWidget *owner, const sheet::SheetValues &values)
    : SheetDialog(owner, Output::Preview,
                  {QStringLiteral("frmAnteprimaPrev"), QStringLiteral(" Anteprima di stampa"),
                   QStringLiteral("Anteprima dati con foto."),
                   QStringLiteral("Anteprima dati senza foto."), QStringLiteral("Mostra anteprima"),
                   QStringLiteral(":/printing/logo_anteprima.svg")},
                  values) {}
