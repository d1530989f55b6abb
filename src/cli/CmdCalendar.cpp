// cartuvia-cli calendar / remind: the due dates of the unpaid cards as an iCalendar file, and a
// desktop notification of the bills in their notice period or overdue.
#include "calendar/CalendarFile.h"
#include "calendar/Reminder.h"
#include "cli/Cli.h"
#include "cli/Output.h"

#include <QFileInfo>

namespace {

// Names on standard error the cards a command had to leave out or treat differently.
void reportCards(cli::Context &ctx, const QString &why, const QList<qint64> &positions) {
    // An empty list prints nothing, so callers need no test of their own. The line begins with the
    // tool's and the command's names, like the messages of ctx.fail(), but the exit status is left
    // alone.
    if (!positions.isEmpty())
        ctx.err << cli::programName() << ' ' << ctx.command << ": " << why << ": "
                << cli::positionList(positions) << "\n";
}

// Works in two steps: calendarfile::build prepares the whole calendar text, then
// calendarfile::write puts it in its place. Either step can fail, and both failures end with 2. As
// 1 is not used, exitStyle keeps its default, Plain.
class Calendar : public cli::Command {
public:
    Calendar()
        : Command("calendar", "scrive le scadenze delle bollette non pagate in un file di "
                              "calendario (Scadenze.ics)") {
        description = QStringLiteral(
            "Scrive un file iCalendar (RFC 5545) con un evento di un giorno intero per ogni "
            "bolletta non pagata, scadute comprese, alla sua data di scadenza: il tipo di "
            "bolletta, l'intestatario e l'importo nel titolo, un promemoria tanti giorni prima "
            "quanti sono i giorni di preavviso e uno il giorno stesso. Le bollette attese dalle "
            "serie dell'archivio (quelle del comando expected) sono eventi provvisori, senza "
            "promemoria, alla data attesa, con la stima dell'importo. Ogni scheda conserva lo "
            "stesso evento da un file all'altro, e le bollette pagate ne escono: un calendario "
            "abbonato al file resta aggiornato. Il file predefinito è Scadenze.ics nella "
            "cartella dell'archivio, sostituito solo a scrittura completa. Le schede con una "
            "data di scadenza illeggibile sono escluse e indicate sullo standard error.");
        options = {QCommandLineOption(QStringLiteral("out"),
                                      QStringLiteral("Scrive il calendario in FILE invece che in "
                                                     "Scadenze.ics nella cartella "
                                                     "dell'archivio; - per lo standard "
                                                     "output."),
                                      QStringLiteral("FILE")),
                   cli::todayOption()};
    }

protected:
    int run(const QCommandLineParser &parser, cli::Context &ctx) const override {
        // ctx.folder ends with "/", so the default name can be appended directly.
        const QString out = parser.isSet(QStringLiteral("out"))
                                ? parser.value(QStringLiteral("out"))
                                : ctx.folder + QString::fromLatin1(calendarfile::kFileName);
        const calendarfile::Result cal = calendarfile::build(ctx.today, true);
        // Checked before anything is written, so an unreadable archive leaves an existing calendar
        // file as it was.
        if (!cal.ok)
            return ctx.fail(cli::unreadableArchive(cal.error));
        // Both reports go to standard error, so they cannot mix with a calendar sent to standard
        // output by "--out -". Coming before the write, they appear even when it fails.
        reportCards(ctx, QStringLiteral("schede escluse, la data di scadenza non è leggibile"),
                    cal.unreadableDueDate);
        // Unlike the cards above, these are not left out: only the advance reminder is missing.
        reportCards(ctx,
                    QStringLiteral("schede con il solo promemoria del giorno di scadenza, i "
                                   "giorni di preavviso non sono leggibili"),
                    cal.unreadableNotice);
        QString why;
        // Both texts go into one arg() call, which replaces the markers in a single pass. With two
        // chained calls, a "%2" inside the first text would be replaced too.
        if (!calendarfile::write(out, cal.ics, &why))
            return ctx.fail(QStringLiteral("%1: %2").arg(why, out));
        if (out == QStringLiteral("-"))
            return cli::kExitOk; // standard output carries the calendar itself
        // The ending follows the count: 1 gives "1 bolletta attesa", while 0 and 3 give "0
        // bollette attese" and "3 bollette attese". The path is made absolute because --out may be
        // relative to the current directory.
        ctx.out << "Scritte " << cal.events << " scadenze e " << cal.expected
                << (cal.expected == 1 ? " bolletta attesa" : " bollette attese") << " in "
                << QFileInfo(out).absoluteFilePath() << "\n";
        return cli::kExitOk;
    }
};

// Collects the bills, decides whether they deserve a notice, and only then composes and sends it.
// The three ways out match the Notice table: 0 sent, 1 nothing to tell, 2 for an unreadable
// archive or a failed notification.
class Remind : public cli::Command {
public:
    Remind()
        : Command("remind", "mostra una notifica sul desktop delle bollette in scadenza o "
                            "scadute") {
        description = QStringLiteral(
            "Mostra una notifica sul desktop (servizio di notifica freedesktop sul bus di "
            "sessione) con il numero di bollette non pagate nel periodo di preavviso, di "
            "bollette scadute e di bollette attese dalle serie dell'archivio (quelle del comando "
            "expected), e le prime di esse per data; la stessa scelta degli elenchi del "
            "programma. La notifica parte se c'è almeno una bolletta in scadenza o scaduta, "
            "oppure una bolletta attesa già in ritardo (la data attesa è passata e la scheda "
            "non c'è): le bollette attese non ancora in ritardo sono solo contate. Se non c'è "
            "nulla da segnalare non mostra nulla ed esce con 1. Adatto all'avvio automatico "
            "all'accesso.");
        options = {cli::todayOption()};
        exitStyle = cli::ExitStyle::Notice;
    }

protected:
    int run(const QCommandLineParser &, cli::Context &ctx) const override {
        // Takes the day from ctx.today rather than from the clock, so --today can show what the
        // reminder would say on another date.
        const reminder::Result r = reminder::collect(ctx.today, true);
        if (!r.ok)
            return ctx.fail(cli::unreadableArchive(r.error));
        // Comes before the worthNotice test, so unreadable cards are named even on a day with no
        // notification.
        reportCards(ctx,
                    QStringLiteral("schede non considerate, la data di scadenza o i giorni di "
                                   "preavviso non sono leggibili"),
                    r.unreadable);
        // The 0 passed here is a count, not a status: listingStatus(0) returns kExitNone, which is
        // 1.
        if (!reminder::worthNotice(r))
            return cli::listingStatus(0); // nothing to remind: no notification
        const QString title = reminder::title(r);
        const QString body = reminder::body(r);
        QString why;
        // The reason is read only on failure. A notification that was not sent ends with 2, so a
        // script can tell it from a day with nothing to report.
        if (!reminder::notify(title, body, &why))
            return ctx.fail(QStringLiteral("notifica non inviata: %1").arg(why));
        // Printed only after the notification went out, with the same title and body, so the
        // output is a record of what was sent.
        ctx.out << title << "\n" << body << "\n";
        return cli::kExitOk;
    }
};

// One object per command, each registered when it is constructed. Their order does not matter,
// because commands() is sorted by name.
const cli::Registration<Calendar> calendarRegistration;
const cli::Registration<Remind> remindRegistration;

} // namespace
