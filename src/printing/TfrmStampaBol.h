#pragma once
#include "printing/SheetDialog.h"

// Prints the sheet of the editor's current card, with or without its photo.
class TfrmStampaBol : public SheetDialog {
    Q_OBJECT
public:
    explicit TfrmStampaBol(QWidget *owner = nullptr);
};
