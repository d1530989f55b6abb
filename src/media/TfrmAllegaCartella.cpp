#include "media/TfrmAllegaCartella.h"

TfrmAllegaCartella::TfrmAllegaCartella(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmAllegaCartella"));
    setWindowTitle(QStringLiteral(" Allega file"));
    lblMemory = new QLabel(this);
    lblMemory->setObjectName(QStringLiteral("lblMemory"));
    lblMemory->hide();
    txtFile01 = new QLineEdit(this);
    txtFile01->setObjectName(QStringLiteral("txtFile01"));
    txtFile02 = new QLineEdit(this);
    txtFile02->setObjectName(QStringLiteral("txtFile02"));
    txtFile03 = new QLineEdit(this);
    txtFile03->setObjectName(QStringLiteral("txtFile03"));
    txtDesc01 = new QLineEdit(this);
    txtDesc01->setObjectName(QStringLiteral("txtDesc01"));
    txtDesc02 = new QLineEdit(this);
    txtDesc02->setObjectName(QStringLiteral("txtDesc02"));
    txtDesc03 = new QLineEdit(this);
    txtDesc03->setObjectName(QStringLiteral("txtDesc03"));
}
