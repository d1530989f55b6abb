#pragma once
#include "lists/DeadlineListDialog.h"

// Every unpaid card whose due date has passed.
class TfrmScadute : public DeadlineListDialog {
    Q_OBJECT
public:
    explicit TfrmScadute(QWidget *owner = nullptr);
};
