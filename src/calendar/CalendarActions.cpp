#include "calendar/CalendarActions.h"

#include "archive/ProgramFolder.h"
#include "calendar/CalendarFile.h"
#include "lists/Listing.h"
#include "ui/Seams.h"
#include "ui/TMisc.h"

#include <QApplication>
#include <QStringList>

namespace calendaractions {

void exportCalendar(QWidget *parent, const QDate &today) {
    seams::FileDialogRequest request;
    request.save = true;
    request.title = QStringLiteral("Esporta le scadenze nel calendario");
    request.folder = programfolder::path();
    request.fileName = QString::fromLatin1(calendarfile::kFileName);
    request.filter = QStringLiteral("Calendario iCalendar (*.ics)");
    request.defaultSuffix = QStringLiteral("ics");
    const QString path = seams::fileDialog(parent, request);
    if (path.isEmpty())
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const calendarfile::Result cal = calendarfile::build(today, false);
    const bool written = cal.ok && calendarfile::write(path, cal.ics);
    QApplication::restoreOverrideCursor();
    if (!cal.ok) {
        seams::warning(parent, lists::kArchiveAccessMessage);
        return;
    }
    if (!written) {
        seams::warning(parent, QStringLiteral("Attenzione: il sistema non permette di scrivere il "
                                              "file del calendario.\n\r\n\rAccertarsi di poter "
                                              "scrivere nella cartella scelta."));
        return;
    }
    if (!cal.unreadableDueDate.isEmpty()) {
        QStringList positions;
        for (qint64 p : cal.unreadableDueDate)
            positions << QString::number(p);
        seams::warning(parent, QStringLiteral("Attenzione: alcune schede non sono nel calendario "
                                              "perch\u00e9 la data di scadenza non \u00e8 "
                                              "leggibile.\n\r\n\rPosizioni delle schede: %1.")
                                   .arg(positions.join(QStringLiteral(", "))));
    }
    QString done = cal.events == 1
                       ? QStringLiteral("La scadenza di 1 bolletta non pagata")
                       : QStringLiteral("Le scadenze di %1 bollette non pagate").arg(cal.events);
    if (cal.expected > 0)
        done += cal.expected == 1 ? QStringLiteral(" e 1 bolletta attesa")
                                  : QStringLiteral(" e %1 bollette attese").arg(cal.expected);
    done += cal.events == 1 && cal.expected == 0
                ? QStringLiteral(" \u00e8 stata esportata nel calendario.")
                : QStringLiteral(" sono state esportate nel calendario.");
    if (seams::confirm(parent, done + QStringLiteral("\r\n\r\nSi vuole aprire il file con il "
                                                     "programma del calendario?")))
        TMisc::Open(QLatin1Char('"') + path + QLatin1Char('"'));
}

} // namespace calendaractions
