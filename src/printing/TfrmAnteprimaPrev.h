#pragma once
#include "printing/SheetDialog.h"

// Shows the sheet of the editor's current card in the print preview, with or without its photo.
class TfrmAnteprimaPrev : public SheetDialog {
    Q_OBJECT
public:
    explicit TfrmAnteprimaPrev(QWidget *owner = nullptr);
};
