#include "app/TfrmGuida.h"

#include "ui/Seams.h"

TfrmGuida::TfrmGuida(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmGuida"));
    setWindowTitle(QStringLiteral(" Guida all'utilizzo del software"));
    lblTitolo = new QLabel(this);
    lblTitolo->setObjectName(QStringLiteral("lblTitolo"));
    txtGuida = new QPlainTextEdit(this);
    txtGuida->setObjectName(QStringLiteral("txtGuida"));
    txtGuida->setReadOnly(true);
}

void TfrmGuida::openPage(QWidget *owner, const HelpPage &page)
{
    auto *w = new TfrmGuida(owner);
    w->lblTitolo->setText(page.title);
    w->txtGuida->setPlainText(page.body);
    seams::runModal(w);
    delete w;
}
