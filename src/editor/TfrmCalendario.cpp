#include "editor/TfrmCalendario.h"

#include "archive/Clock.h"
#include "ui/ScreenFrame.h"

#include <QLocale>
#include <QShowEvent>

TfrmCalendario::TfrmCalendario(QWidget *owner) : QDialog(owner) {
    setObjectName(QStringLiteral("frmCalendario"));
    setWindowTitle(QStringLiteral(" Importazione data"));
    // Fixed size, a title bar without buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(253, 294);

    auto *background = new GradientBackground(this, QColor(0x46, 0x82, 0xB4), Qt::white);
    background->setObjectName(QStringLiteral("panSfondo"));
    background->setGeometry(0, 0, 253, 294);

    lblMemory = new QLabel(this);
    lblMemory->setObjectName(QStringLiteral("lblMemory"));
    lblMemory->hide();

    lblCaption = new QLabel(QStringLiteral("Importare una data:"), this);
    lblCaption->setObjectName(QStringLiteral("lblCaption"));
    lblCaption->setGeometry(24, 10, 205, 22);
    QFont f(QStringLiteral("Verdana"));
    f.setStyleHint(QFont::SansSerif);
    f.setPixelSize(14);
    f.setBold(true);
    lblCaption->setFont(f);
    QPalette pal = lblCaption->palette();
    pal.setColor(QPalette::WindowText, Qt::white);
    lblCaption->setPalette(pal);

    new ShapeRect(this, QStringLiteral("shpCalendario"), QRect(27, 40, 198, 180),
                  QColor(0x8F, 0xA8, 0xC4), QColor(), QColor(0x46, 0x70, 0x9C));
    calAppuntamenti = new QCalendarWidget(this);
    calAppuntamenti->setObjectName(QStringLiteral("calAppuntamenti"));
    calAppuntamenti->setGeometry(35, 48, 182, 164);
    calAppuntamenti->setLocale(QLocale(QLocale::Italian, QLocale::Italy));
    calAppuntamenti->setFirstDayOfWeek(Qt::Monday);
    calAppuntamenti->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    calAppuntamenti->setHorizontalHeaderFormat(QCalendarWidget::SingleLetterDayNames);
    calAppuntamenti->setSelectedDate(appclock::today());
    calAppuntamenti->setAccessibleName(QStringLiteral("Calendario"));
    calAppuntamenti->setAccessibleDescription(lblCaption->text());

    btnAnnulla = new QPushButton(QStringLiteral("Annulla"), this);
    btnAnnulla->setObjectName(QStringLiteral("btnAnnulla"));
    btnAnnulla->setGeometry(30, 240, 92, 32);
    btnImportaData = new QPushButton(QStringLiteral("Importa"), this);
    btnImportaData->setObjectName(QStringLiteral("btnImportaData"));
    btnImportaData->setGeometry(131, 240, 92, 32);
    btnImportaData->setDefault(true);

    connect(btnAnnulla, &QPushButton::clicked, this, &TfrmCalendario::btnAnnullaClick);
    connect(btnImportaData, &QPushButton::clicked, this, &TfrmCalendario::btnImportaDataClick);
}

void TfrmCalendario::showEvent(QShowEvent *e) {
    QDialog::showEvent(e);
    if (QWidget *owner = parentWidget(); owner && !e->spontaneous()) {
        const QPoint centre = owner->mapToGlobal(owner->rect().center());
        move(centre - QPoint(width() / 2, height() / 2));
    }
}

void TfrmCalendario::btnAnnullaClick() {
    reject();
}

void TfrmCalendario::btnImportaDataClick() {
    if (lblMemory->text() != QStringLiteral("datasca") &&
        lblMemory->text() != QStringLiteral("datapag"))
        return; // an unknown marker: the window stays open
    accept();
}
