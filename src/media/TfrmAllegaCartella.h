#pragma once
#include "media/Attachments.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>

class PictureBox;
class QPushButton;

// Edits the three attachment slots of the card on screen in the bill editor: each slot names a
// document in the shared attachments folder (by its bare file name) and describes it. Browsing
// copies the chosen document into the folder at once; "Applica e chiudi" accepts the window,
// and the opener takes the slots back with chosenSlots() (the editor stores them at its next
// save).
class TfrmAllegaCartella : public QDialog {
    Q_OBJECT
public:
    explicit TfrmAllegaCartella(QWidget *owner = nullptr);

    // The opener's slots into the boxes (trimmed), and the boxes' slots back (trimmed).
    void showSlots(const attachments::Slots &shown);
    attachments::Slots chosenSlots() const;

    QLabel *lblMemory; // the opener's tag; only "bolletta" takes the slots back
    QLineEdit *txtFile01, *txtFile02, *txtFile03;
    QLineEdit *txtDesc01, *txtDesc02, *txtDesc03;

    PictureBox *imgBanner;
    QLabel *lblCampo01, *lblCampo02, *lblCampo03, *lblCampo04, *lblCampo05, *lblCampo06;
    PictureBox *imgCancella01, *imgCancella02, *imgCancella03;
    QPushButton *btnSfoglia01, *btnSfoglia02, *btnSfoglia03;
    QPushButton *btnApri01, *btnApri02, *btnApri03;
    QPushButton *btnApplica, *btnAnnulla;

public slots:
    void btnSfogliaClick(int slot); // slot 1..3
    void btnApriClick(int slot);
    void imgCancellaClick(int slot);
    void txtFileChange(int slot);
    void btnApplicaClick();
    void btnAnnullaClick();

private:
    QLineEdit *fileBox(int slot) const;
    QLineEdit *descriptionBox(int slot) const;
    QPushButton *openButton(int slot) const;
};
