#pragma once
#include <QDialog>
#include <QLabel>
#include <QLineEdit>

// Placeholder until this window is built.
class TfrmAllegaCartella : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmAllegaCartella(QWidget *owner = nullptr);
    QLabel *lblMemory;
    QLineEdit *txtFile01, *txtFile02, *txtFile03;
    QLineEdit *txtDesc01, *txtDesc02, *txtDesc03;
};
