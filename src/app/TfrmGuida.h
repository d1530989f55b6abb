#pragma once
#include "app/HelpPages.h"

#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>

// The help window: shows one help page handed over by the calling screen.
class TfrmGuida : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmGuida(QWidget *owner = nullptr);

    // The help protocol: a fresh window owned by the caller, title and body set, shown
    // modally, destroyed when it closes.
    static void openPage(QWidget *owner, const HelpPage &page);

    QLabel *lblTitolo;
    QPlainTextEdit *txtGuida;
};
