/*
 * Asks whether the sheet should carry the photo, then builds it and passes it on. The radio
 * buttons write their choice into a hidden label, and the go button reads it back, fills a fresh
 * template, prepares the report and prints or previews it according to m_output. The photo travels
 * through the hidden imgLogo, which FormShow fills with the placeholder if the opener gave none.
 */
#include "printing/SheetDialog.h"

#include "base/Clock.h"
#include "archive/Text.h"
#include "lists/CardListPanel.h"
#include "printing/ReportOutput.h"

#include <QShowEvent>

SheetDialog::SheetDialog(QWidget *owner, Output output, const Texts &t,
                         const sheet::SheetValues &values)
    : QDialog(owner), m_output(output), m_values(values) {
    using namespace listui;
    setObjectName(t.objectName);
    setWindowTitle(t.caption);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(364, 361);
    fillBackground(this);

    imgLogo02 = new PictureBox(this, QStringLiteral("imgLogo02"));
    imgLogo02->setGeometry(134, 20, 96, 96);
    imgLogo02->setSvg(t.logo);
    optUno = new QRadioButton(t.withPhoto, this);
    optUno->setObjectName(QStringLiteral("optUno"));
    optUno->setGeometry(60, 140, 280, 28);
    optUno->setFont(verdana(10, true));
    optUno->setChecked(true);
    optDue = new QRadioButton(t.withoutPhoto, this);
    optDue->setObjectName(QStringLiteral("optDue"));
    optDue->setGeometry(60, 180, 280, 28);
    optDue->setFont(verdana(10, true));
    btnAnnulla = button(this, QStringLiteral("btnAnnulla"), QStringLiteral("Annulla"),
                        QRect(24, 290, 140, 36));
    btnStampa = button(this, QStringLiteral("btnStampa"), t.go, QRect(200, 290, 140, 36));

    // Holds the choice that btnStampaClick reads. It must start as "con" to agree with optUno,
    // because setChecked emits no clicked signal and so optUnoClick has not run.
    lblMemory = new QLabel(QStringLiteral("con"), this);
    lblMemory->setObjectName(QStringLiteral("lblMemory"));
    lblMemory->hide();
    imgBianco = new PictureBox(this, QStringLiteral("imgBianco"));
    imgBianco->setGeometry(0, 0, 230, 307);
    imgBianco->setArtwork([] { return artwork(QStringLiteral(":/printing/bianco.svg")); });
    imgBianco->hide();
    imgLogo = new PictureBox(this, QStringLiteral("imgLogo"));
    imgLogo->setGeometry(0, 0, 230, 307);
    imgLogo->setArtwork([this] { return imgBianco->image(); });
    imgLogo->hide();
    if (!values.photo.isNull())
        imgLogo->setImage(values.photo);

    connect(optUno, &QRadioButton::clicked, this, &SheetDialog::optUnoClick);
    connect(optDue, &QRadioButton::clicked, this, &SheetDialog::optDueClick);
    connect(btnStampa, &QPushButton::clicked, this, &SheetDialog::btnStampaClick);
    connect(btnAnnulla, &QPushButton::clicked, this, &SheetDialog::btnAnnullaClick);
}

void SheetDialog::showEvent(QShowEvent *e) {
    QDialog::showEvent(e);
    // Spontaneous show events come from the window system, for instance on restoring a minimised
    // window; ignoring them leaves the dialog where the user moved it.
    if (!e->spontaneous())
        FormShow();
}

void SheetDialog::FormShow() {
    // The placeholder when no photo was handed over.
    if (!imgLogo->hasImage())
        imgLogo->setImage(imgBianco->image());
    if (parentWidget())
        move(parentWidget()->window()->geometry().center() - rect().center());
}

void SheetDialog::optUnoClick() {
    lblMemory->setText(QStringLiteral("con"));
}
void SheetDialog::optDueClick() {
    lblMemory->setText(QStringLiteral("senza"));
}

void SheetDialog::btnStampaClick() {
    const QString choice = text::trim(lblMemory->text());
    sheet::Kind kind;
    if (choice == QLatin1String("con"))
        kind = sheet::Kind::WithPhoto;
    else if (choice == QLatin1String("senza"))
        kind = sheet::Kind::WithoutPhoto;
    else
        return;
    report::Report rep = sheet::sheetTemplate(kind);
    // Works on a copy so that m_values stays as handed over; the photo is taken from imgLogo,
    // which may hold the placeholder.
    sheet::SheetValues values = m_values;
    values.photo = imgLogo->image();
    // Read once, so the footer and the prepared report carry the same moment.
    const QDateTime at = appclock::now();
    sheet::fillSheet(rep, kind, values, at);
    const report::PreparedReport prepared = rep.prepare(at);
    if (m_output == Output::Print)
        seams::printReport(this, prepared);
    else
        seams::previewReport(this, prepared);
    // Also reached after a cancelled printer dialog, since the seam calls return no result.
    close();
}

void SheetDialog::btnAnnullaClick() {
    close();
}
