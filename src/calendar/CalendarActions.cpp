/*
 * Leads the user through exporting due dates: choose a file, build the calendar text, write it,
 * report the outcome and offer to open the result. Building and writing happen under a wait
 * cursor, and their failures are told apart afterwards. Records with an unreadable due date cause
 * a warning but do not stop the export, since the file is already written by then.
 */
#include "calendar/CalendarActions.h"

#include "calendar/CalendarFile.h"
#include "lists/Listing.h"
#include "ui/Seams.h"
#include "ui/TMisc.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>

namespace calendaractions {

namespace {

// The file goes where the user keeps documents, not in the program's own (often hidden) folder.
QString documentsFolder() {
    const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The system may name a documents folder that does not exist; the home folder then stands in.
    return !docs.isEmpty() && QFileInfo(docs).isDir() ? docs : QDir::homePath();
}

} // namespace

void exportCalendar(QWidget *parent, const QDate &today) {
    seams::FileDialogRequest request;
    request.save = true;
    request.title = QStringLiteral("Esporta le scadenze nel calendario");
    request.folder = documentsFolder();
    request.fileName = QString::fromLatin1(calendarfile::kFileName);
    request.filter = QStringLiteral("Calendario iCalendar (*.ics)");
    request.defaultSuffix = QStringLiteral("ics");
    const QString path = seams::fileDialog(parent, request);
    if (path.isEmpty())
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const calendarfile::Result cal = calendarfile::build(today, false);
    // Nothing is written when building failed, so an existing file at that path is left as it was.
    // As written is false in that case too, cal.ok has to be tested first below for the right
    // message.
    const bool written = cal.ok && calendarfile::write(path, cal.ics);
    // Restored before any message appears, so that no dialog is shown under the wait cursor.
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
    // The sentence is put together from counts, each with its own singular. One unpaid bill and
    // two expected ones give "La scadenza di 1 bolletta non pagata e 2 bollette attese sono state
    // esportate"; no expected bills leave the middle part out.
    QString done = cal.events == 1
                       ? QStringLiteral("La scadenza di 1 bolletta non pagata")
                       : QStringLiteral("Le scadenze di %1 bollette non pagate").arg(cal.events);
    if (cal.expected > 0)
        done += cal.expected == 1 ? QStringLiteral(" e 1 bolletta attesa")
                                  : QStringLiteral(" e %1 bollette attese").arg(cal.expected);
    // The verb is singular only when the total is one unpaid bill: a single expected bill beside
    // it already makes it plural, and so does a count of 0.
    done += cal.events == 1 && cal.expected == 0
                ? QStringLiteral(" \u00e8 stata esportata nel calendario, nel file:")
                : QStringLiteral(" sono state esportate nel calendario, nel file:");
    const QString shown = QDir::toNativeSeparators(path);
    if (!seams::confirm(parent, done + QStringLiteral("\r\n") + shown +
                                    QStringLiteral("\r\n\r\nSi vuole aprire il file con il "
                                                   "programma del calendario?")))
        return;
    // Reached only after the user agrees. A failure here concerns the opening alone, so the
    // message repeats where the file was written.
    if (!TMisc::Open(QLatin1Char('"') + path + QLatin1Char('"')))
        seams::warning(parent,
                       QStringLiteral("Attenzione: non \u00e8 stato possibile aprire il file del "
                                      "calendario: nel sistema non c'\u00e8 un programma che apra "
                                      "i file .ics.\r\n\r\nIl file \u00e8 stato scritto in:\r\n%1"
                                      "\r\n\r\nSi pu\u00f2 importarlo da un programma del "
                                      "calendario (per esempio Thunderbird o GNOME Calendario).")
                           .arg(shown));
}

} // namespace calendaractions
