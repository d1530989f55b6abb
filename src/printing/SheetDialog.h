#pragma once
#include "printing/SheetTemplates.h"
#include "ui/PictureBox.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

// The print and preview windows of the bill sheet: one choice (with or without photo), then
// the sheet of the values the opener handed over (the editor's current fields and photo) goes
// to the printer or to the preview.
class SheetDialog : public QDialog {
    Q_OBJECT
public:
    enum class Output { Print, Preview };
    struct Texts {
        QString objectName, caption, withPhoto, withoutPhoto, go, logo;
    };
    SheetDialog(QWidget *owner, Output output, const Texts &texts,
                const sheet::SheetValues &values);

    QRadioButton *optUno, *optDue;
    QPushButton *btnStampa, *btnAnnulla;
    PictureBox *imgLogo02;
    QLabel *lblMemory;     // "con" or "senza"
    PictureBox *imgLogo;   // the photo to print (the placeholder when none was handed over)
    PictureBox *imgBianco; // placeholder picture, 230 x 307

public slots:
    void FormShow();
    void optUnoClick();
    void optDueClick();
    void btnStampaClick();
    void btnAnnullaClick();

protected:
    void showEvent(QShowEvent *e) override;

private:
    Output m_output;
    sheet::SheetValues m_values; // the photo is imgLogo's
};
