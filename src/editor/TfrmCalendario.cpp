#include "editor/TfrmCalendario.h"

#include "base/Clock.h"
#include "ui/ScreenFrame.h"

#include <QKeyEvent>
#include <QLocale>
#include <QShowEvent>

namespace {

// Digits typed into the calendar wait this long for the next one before a new date starts.
constexpr int kTypingPause = 2000; // ms

// The day that the digits typed so far stand for, read as dd, mm and yyyy in this order: a day
// of the month shown until the month is typed, of the year shown until the year is. Invalid when
// no date can begin with them (a day 32, a month 13, 31 followed by 02).
QDate typedDate(const QString &digits, QDate shown) {
    const int n = int(digits.size());
    auto number = [&](int from, int count) { return digits.mid(from, count).toInt(); };
    if (n == 0 || n > 8 || (n == 1 && number(0, 1) > 3) || (n == 3 && number(2, 1) > 1))
        return {};
    const int day = n >= 2 ? number(0, 2) : std::max(number(0, 1), 1);
    if (day < 1 || day > 31)
        return {};
    const int month = n >= 4 ? number(2, 2) : shown.month();
    // 29 February is a day of some years: it waits for the year.
    if (n >= 4 && !QDate(2000, month, day).isValid())
        return {};
    if (n == 8)
        return QDate(number(4, 4), month, day);
    const QDate first(shown.year(), month, 1);
    return first.addDays(std::min(day, first.daysInMonth()) - 1);
}

} // namespace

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
    // Qt's own typing into the calendar loses the date at a month typed with a leading zero
    // ("31", "0" showed "00/-2147483648/2026"): digits are read here instead.
    calAppuntamenti->setDateEditEnabled(false);
    if (QWidget *days = calAppuntamenti->findChild<QWidget *>(
            QStringLiteral("qt_calendar_calendarview")))
        days->installEventFilter(this);
    // The days take the keys from the start: arrows move, Enter and a double click on a day
    // pick it, as Importa does.
    calAppuntamenti->setFocus();
    connect(calAppuntamenti, &QCalendarWidget::activated, this,
            &TfrmCalendario::btnImportaDataClick);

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

bool TfrmCalendario::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        const QString t = key->text();
        const bool digit = t.size() == 1 && t.at(0) >= u'0' && t.at(0) <= u'9' &&
                           !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
        if (!m_typing.isValid() || m_typing.elapsed() > kTypingPause)
            m_typed.clear();
        if (digit) {
            m_typing.start();
            const QString next = m_typed.size() >= 8 ? t : m_typed + t;
            const QDate date = typedDate(next, calAppuntamenti->selectedDate());
            // A digit that no date can follow is left out: the day shown stays.
            if (date.isValid()) {
                m_typed = next;
                calAppuntamenti->setSelectedDate(date);
            }
            return true;
        }
        if (key->key() == Qt::Key_Backspace && !m_typed.isEmpty()) {
            m_typing.start();
            m_typed.chop(1);
            if (const QDate date = typedDate(m_typed, calAppuntamenti->selectedDate());
                date.isValid())
                calAppuntamenti->setSelectedDate(date);
            return true;
        }
        m_typed.clear();
    } else if (event->type() == QEvent::MouseButtonPress) {
        m_typed.clear();
    }
    return QDialog::eventFilter(watched, event);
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
