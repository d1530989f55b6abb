#pragma once
#include <QWidget>

// Placeholder until this window is built.
class TfrmBolletta : public QWidget
{
    Q_OBJECT
public:
    explicit TfrmBolletta(QWidget *owner = nullptr);
};
