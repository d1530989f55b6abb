/*
 * Shows one help page at a time and opens the PDF guide on request. openPage is the way in: it
 * builds the window, puts the page's title and body in place of the constructor's placeholder,
 * runs it modally and deletes it.
 */
#include "app/TfrmGuida.h"

#include "archive/ProgramFolder.h"
#include "ui/DialogFrame.h"
#include "ui/LinkLabel.h"
#include "ui/PictureBox.h"
#include "ui/Seams.h"
#include "ui/TMisc.h"

TfrmGuida::TfrmGuida(QWidget *owner) : QDialog(owner) {
    setObjectName(QStringLiteral("frmGuida"));
    setWindowTitle(QStringLiteral(" Guida all'utilizzo del software"));
    setFixedFrame(this, QSize(670, 572));
    setAutoFillBackground(true);

    imgLogo = whiteBanner(this, QRect(0, 0, 670, 85), QRect(41, 8, 587, 69));

    lblTitolo = new QLabel(QStringLiteral("Argomento della guida."), this);
    lblTitolo->setObjectName(QStringLiteral("lblTitolo"));
    lblTitolo->setGeometry(22, 94, 625, 30);
    QFont titleFont(QStringLiteral("Arial"));
    titleFont.setPointSize(16);
    titleFont.setBold(true);
    lblTitolo->setFont(titleFont);
    // Changed on a copy and set back, since palette() gives only a read-only view of the label's
    // colours.
    QPalette tp = lblTitolo->palette();
    tp.setColor(QPalette::WindowText, QColor(0xDC, 0x14, 0x3C)); // crimson
    lblTitolo->setPalette(tp);

    txtGuida = new QPlainTextEdit(this);
    txtGuida->setObjectName(QStringLiteral("txtGuida"));
    txtGuida->setGeometry(22, 132, 625, 350);
    txtGuida->setReadOnly(true);
    txtGuida->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    QFont bodyFont(QStringLiteral("Verdana"));
    bodyFont.setPointSize(12);
    bodyFont.setBold(true);
    txtGuida->setFont(bodyFont);
    // A screen reader names the body by the page's title, which it would not read otherwise.
    txtGuida->setAccessibleName(lblTitolo->text());

    lnkWeb = new LinkLabel(this, QStringLiteral("lnkWeb"),
                           QStringLiteral("Visualizza guida in formato PDF"));
    lnkWeb->setGeometry(70, 510, 360, 28);
    imgPDF = linkPicture(this, QStringLiteral("imgPDF"), QRect(22, 502, 40, 44),
                         QStringLiteral(":/app/pdf.svg"), lnkWeb);
    btnChiudi = closeButton(this, this, QRect(527, 506, 120, 36));
    connect(lnkWeb, &LinkLabel::clicked, this, &TfrmGuida::lnkWebClick);
}

void TfrmGuida::showEvent(QShowEvent *e) {
    QDialog::showEvent(e);
    centreWindow(this);
}

void TfrmGuida::lnkWebClick() {
    lnkWeb->setRestColour();
    // The path goes over inside double quotes, while the main menu passes its web address without
    // them; TMisc::Open is handed both forms.
    TMisc::Open(u'"' + programfolder::guide() + u'"');
}

void TfrmGuida::openPage(QWidget *owner, const HelpPage &page) {
    auto *w = new TfrmGuida(owner);
    w->lblTitolo->setText(page.title);
    w->txtGuida->setPlainText(page.body);
    // Set again because the constructor named the body after the placeholder title.
    w->txtGuida->setAccessibleName(page.title);
    seams::runModal(w);
    // The owner is the window's parent, but deleting here frees each page at once instead of
    // keeping it until the owner goes.
    delete w;
}
