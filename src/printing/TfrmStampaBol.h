#pragma once
#include "printing/SheetDialog.h"

// Prints the sheet of the card it is handed (the editor's current one), with or without its photo.
class TfrmStampaBol : public SheetDialog {
    Q_OBJECT
public:
    explicit TfrmStampaBol(QWidget *owner = nullptr, const sheet::SheetValues &values = {});
};
