#pragma once
#include "printing/SheetDialog.h"

// Shows the sheet of the card it is handed (the editor's current one) in the print preview, with or
// without its photo.
class TfrmAnteprimaPrev : public SheetDialog {
    Q_OBJECT
public:
    explicit TfrmAnteprimaPrev(QWidget *owner = nullptr, const sheet::SheetValues &values = {});
};
