#pragma once
#include "ui/DeadlineListDialog.h"

// Every unpaid card whose due date has passed.
class TfrmScadute : public DeadlineListDialog {
    Q_OBJECT
public:
    explicit TfrmScadute(QWidget *owner = nullptr);
};
