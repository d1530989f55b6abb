#pragma once
#include "summary/Statement.h"

#include <QDialog>

// The payment statement for the criteria chosen on the criteria screen.
class TfrmRiepCosti : public QDialog {
    Q_OBJECT
public:
    explicit TfrmRiepCosti(QWidget *owner = nullptr);

    void setCriteria(const StatementCriteria &criteria) { m_criteria = criteria; }
    const StatementCriteria &criteria() const { return m_criteria; }

private:
    StatementCriteria m_criteria;
};
