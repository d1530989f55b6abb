#pragma once
#include <QWidget>

// Placeholder until this window is built.
class TfrmAvvio : public QWidget
{
    Q_OBJECT
public:
    explicit TfrmAvvio(QWidget *owner = nullptr);
};
