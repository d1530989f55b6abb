#pragma once
#include "lists/DeadlineListDialog.h"

// Every unpaid card whose notice period has begun, overdue cards included.
class TfrmSospesi : public DeadlineListDialog {
    Q_OBJECT
public:
    explicit TfrmSospesi(QWidget *owner = nullptr);
};
