/*
 * Turns one pass over the archive into a libical component tree, and that tree into the bytes of
 * an .ics file. build() hands its card callback to series::scanExpected: unpaid cards become
 * events during the pass, while expected bills can be added only after it, once their series are
 * known. The helpers return raw components; each one belongs to its parent as soon as it is added,
 * so freeing the calendar at the top frees the whole tree. All events of one run carry the same
 * time stamp. write() is a separate step on the finished bytes, so check Result::ok before calling
 * it.
 */
#include "calendar/CalendarFile.h"

#include "base/Clock.h"
#include "archive/DateText.h"
#include "archive/ProgramFolder.h"
#include "archive/SafeFile.h"
#include "lists/Listing.h"

#include <libical/ical.h>

#include <QCryptographicHash>
#include <QDateTime>
#include <QStringList>
#include <memory>

namespace calendarfile {

namespace {

// icalcomponent_free also frees the properties and child components, so only the root calendar is
// held in a Component. Wrapping a child that has already been added would free it twice.
struct ComponentFree {
    void operator()(icalcomponent *c) const { icalcomponent_free(c); }
};
using Component = std::unique_ptr<icalcomponent, ComponentFree>;

// The result is a temporary. Calls such as utf8(text).constData() are valid because the temporary
// lives until the end of the full expression and libical copies the string; don't keep the pointer
// in a variable.
QByteArray utf8(const QString &s) {
    return s.toUtf8();
}

// Starting from the null date marks the value as a date without a time, so libical writes it as
// VALUE=DATE and calendars show an all-day event that no time zone can shift.
icaltimetype dateOf(const QDate &d) {
    icaltimetype t = icaltime_null_date();
    t.year = d.year();
    t.month = d.month();
    t.day = d.day();
    return t;
}

// The bill as the titles word it: "bolletta Luce - Enel Energia S.p.A.".
QString billWords(const QString &tipo, const QString &intestatario) {
    // A card without a type still reads as plain "bolletta", and a missing holder drops its " - "
    // too.
    QStringList parts;
    parts << (tipo.isEmpty() ? QStringLiteral("bolletta")
                             : QStringLiteral("bolletta %1").arg(tipo));
    if (!intestatario.isEmpty())
        parts << intestatario;
    return parts.join(QStringLiteral(" - "));
}

// The title a calendar shows for the day: bill type, account holder and amount.
QString summaryOf(const char *record) {
    // An empty amount leaves out its dash and euro sign as well, so the title ends at the bill's
    // words.
    const QString importo = decodeField(record, Field::Importo);
    QString summary =
        QStringLiteral("Scadenza ") + billWords(decodeField(record, Field::TipoBolletta),
                                                decodeField(record, Field::Intestatario));
    if (!importo.isEmpty())
        summary += QStringLiteral(" - \u20ac %1").arg(importo);
    return summary;
}

// Lists only the fields that hold something, in the order of kLines, one per line. The card number
// comes last and is always there, so the description is never empty and leads back to the card.
QString descriptionOf(const char *record, qint64 position) {
    struct Line {
        const char *label;
        Field field;
    };
    static constexpr Line kLines[] = {{"Conto corrente n.", Field::Conto},
                                      {"Causale", Field::Causale},
                                      {"Codice cliente", Field::CodCliente},
                                      {"Bolletta / Fattura n.", Field::Fattura}};
    QStringList lines;
    for (const Line &l : kLines) {
        const QString value = decodeField(record, l.field);
        // Both values go into one arg() call, which replaces the markers in a single pass: a "%1"
        // typed in a card's field stays as it is.
        if (!value.isEmpty())
            lines << QStringLiteral("%1: %2").arg(QLatin1String(l.label), value);
    }
    lines << QStringLiteral("Scheda n. %1 dell'archivio di Cartuvia").arg(position);
    return lines.join(QLatin1Char('\n'));
}

// Builds a display alarm that goes off daysBefore days before the event starts; the caller must
// add the result to an event, which then owns it. daysBefore must not be negative, since it is
// cast to unsigned and the direction is carried by is_neg alone: 3 gives a trigger of minus three
// days, 0 one at the very start of the due day.
icalcomponent *alarm(int daysBefore, const QString &text) {
    icaltriggertype trigger;
    // A trigger holds either a moment or a duration. The null time is what makes libical write the
    // duration.
    trigger.time = icaltime_null_time();
    trigger.duration = icaldurationtype_null_duration();
    trigger.duration.is_neg = daysBefore > 0 ? 1 : 0;
    trigger.duration.days = unsigned(daysBefore);
    icalcomponent *a = icalcomponent_new_valarm();
    icalcomponent_add_property(a, icalproperty_new_action(ICAL_ACTION_DISPLAY));
    icalproperty *t = icalproperty_new_trigger(trigger);
    // Relative to the start of the day the bill is due.
    icalproperty_add_parameter(t, icalparameter_new_related(ICAL_RELATED_START));
    icalcomponent_add_property(a, t);
    icalcomponent_add_property(a, icalproperty_new_description(utf8(text).constData()));
    return a;
}

// Makes the all-day event of one unpaid card. notice may be empty when the card's notice days
// don't read; the event then keeps only the alarm of the due day. The caller owns the result until
// it adds it to the calendar.
icalcomponent *event(const char *record, qint64 position, const QDate &due,
                     std::optional<int> notice, const icaltimetype &stamp) {
    const QString summary = summaryOf(record);
    icalcomponent *e = icalcomponent_new_vevent();
    icalcomponent_add_property(e, icalproperty_new_uid(utf8(uidFor(position)).constData()));
    icalcomponent_add_property(e, icalproperty_new_dtstamp(stamp));
    icalcomponent_add_property(e, icalproperty_new_dtstart(dateOf(due)));
    // DTEND is exclusive: a bill due on 15 March ends on 16 March and so fills exactly one day.
    icalcomponent_add_property(e, icalproperty_new_dtend(dateOf(due.addDays(1))));
    icalcomponent_add_property(e, icalproperty_new_summary(utf8(summary).constData()));
    icalcomponent_add_property(
        e, icalproperty_new_description(utf8(descriptionOf(record, position)).constData()));
    icalcomponent_add_property(e, icalproperty_new_categories("Bollette"));
    // A due date is a reminder, not an appointment: it does not make the day busy.
    icalcomponent_add_property(e, icalproperty_new_transp(ICAL_TRANSP_TRANSPARENT));
    // A notice of 0 days would double the alarm of the due day added below, so only positive
    // values get an early one. With 1 the text starts "Domani scade", with 5 "Tra 5 giorni scade".
    if (notice && *notice > 0) {
        const QString when = *notice == 1 ? QStringLiteral("Domani scade")
                                          : QStringLiteral("Tra %1 giorni scade").arg(*notice);
        icalcomponent_add_component(e, alarm(*notice, QStringLiteral("%1: %2").arg(when, summary)));
    }
    icalcomponent_add_component(e, alarm(0, QStringLiteral("Oggi scade: %1").arg(summary)));
    return e;
}

// The series' rhythm as a sentence: "Una bolletta al mese", "... ogni 2 mesi", "... all'anno".
QString everyText(int months) {
    switch (months) {
    case 1:
        return QStringLiteral("Una bolletta al mese");
    case 12:
        return QStringLiteral("Una bolletta all'anno");
    default:
        return QStringLiteral("Una bolletta ogni %1 mesi").arg(months);
    }
}

// An expected bill is a tentative, free day with no alarm: its date is a guess that may be off
// by a fifth of the series' period, there is nothing to pay until the bill arrives, and the
// file is not rewritten when it does; the reminder, which reads the archive of the day, is the
// one that tells of a bill that is late.
icalcomponent *expectedEvent(const series::Series &s, const icaltimetype &stamp) {
    // The series exists even when none of its last three amounts reads, so the missing estimate is
    // put into words here instead of showing the "?" of estimateText.
    const QString estimate = s.estimate ? QStringLiteral("\u20ac %1").arg(series::estimateText(s))
                                        : QStringLiteral("non disponibile, importi illeggibili");
    const QStringList lines{
        QStringLiteral("Bolletta attesa dal ritmo delle schede in archivio: non \u00e8 ancora "
                       "arrivata."),
        QStringLiteral("Importo stimato: %1 (il valore di mezzo degli ultimi tre)").arg(estimate),
        QStringLiteral("%1, l'ultima con scadenza il %2")
            .arg(everyText(s.months), datetext::write(s.last)),
        QStringLiteral("Ultime schede della serie nell'archivio di Cartuvia: %1")
            .arg(series::positionsText(s))};
    icalcomponent *e = icalcomponent_new_vevent();
    icalcomponent_add_property(e, icalproperty_new_uid(utf8(uidFor(s)).constData()));
    icalcomponent_add_property(e, icalproperty_new_dtstamp(stamp));
    icalcomponent_add_property(e, icalproperty_new_dtstart(dateOf(s.expected)));
    icalcomponent_add_property(e, icalproperty_new_dtend(dateOf(s.expected.addDays(1))));
    icalcomponent_add_property(
        e, icalproperty_new_summary(
               utf8(QStringLiteral("Attesa: ") + billWords(s.type, s.holder)).constData()));
    icalcomponent_add_property(
        e, icalproperty_new_description(utf8(lines.join(QLatin1Char('\n'))).constData()));
    icalcomponent_add_property(e, icalproperty_new_categories("Bollette"));
    icalcomponent_add_property(e, icalproperty_new_status(ICAL_STATUS_TENTATIVE));
    icalcomponent_add_property(e, icalproperty_new_transp(ICAL_TRANSP_TRANSPARENT));
    return e;
}

} // namespace

// The UID joins the expected date to the first 20 hex digits of the SHA-1 of the series' key. The
// hash keeps the holder's name out of the UID and limits it to plain letters and digits. Changing
// the folding in series::fold would change these UIDs, and calendars would take the same bills for
// new events.
QString uidFor(const series::Series &s) {
    // The folded holder and type name the series whatever their letters; the date tells its
    // bills apart, so the event of a bill that arrived drops out and the next one comes in.
    const QByteArray series =
        QCryptographicHash::hash(series::keyOf(s).toUtf8(), QCryptographicHash::Sha1).toHex();
    return QStringLiteral("cartuvia-attesa-%1-%2@cartuvia")
        .arg(s.expected.toString(QStringLiteral("yyyyMMdd")), QString::fromLatin1(series.left(20)));
}

// Depends on the position alone, so editing a card's date or amount updates its event instead of
// adding a second one.
QString uidFor(qint64 position) {
    return QStringLiteral("cartuvia-scheda-%1@cartuvia").arg(position);
}

// A card that can't be placed is reported by position in the result and doesn't stop the run; only
// a failed scan sets ok to false.
Result build(const QDate &today, bool readOnly) {
    Result out;
    Component cal(icalcomponent_new_vcalendar());
    icalcomponent_add_property(cal.get(), icalproperty_new_version("2.0"));
    icalcomponent_add_property(cal.get(),
                               icalproperty_new_prodid("-//Cartuvia//Scadenze bollette//IT"));
    icalcomponent_add_property(cal.get(), icalproperty_new_calscale("GREGORIAN"));
    icalcomponent_add_property(cal.get(), icalproperty_new_method(ICAL_METHOD_PUBLISH));
    // An X- property gets its value and its name in two calls. X-WR-CALNAME is the extension many
    // calendar programs read as the calendar's display name.
    icalproperty *name = icalproperty_new_x("Scadenze bollette");
    icalproperty_set_x_name(name, "X-WR-CALNAME");
    icalcomponent_add_property(cal.get(), name);

    // DTSTAMP has to be in UTC, hence the explicit zone. It is taken once, before the pass, and
    // shared by the card events and the expected ones.
    const icaltimetype stamp = icaltime_from_timet_with_zone(
        time_t(appclock::now().toSecsSinceEpoch()), 0, icaltimezone_get_utc_timezone());

    // Runs once per card during the scan. An unpaid card with an unreadable due date stops here,
    // so its notice days aren't checked and it appears in unreadableDueDate only. A card with
    // unreadable notice days still gets its event and is counted in both places.
    const auto card = [&](const char *record, qint64 position) {
        if (!lists::isUnpaid(record))
            return;
        const auto due = lists::dueDate(record, today.year());
        if (!due) {
            out.unreadableDueDate.append(position);
            return;
        }
        const auto notice = lists::noticeDays(record);
        if (!notice)
            out.unreadableNotice.append(position);
        icalcomponent_add_component(cal.get(), event(record, position, *due, notice, stamp));
        ++out.events;
    };
    const series::Scan scan = series::scanExpected(programfolder::path(), readOnly, today, card);
    // On failure ics stays empty, though events and the two lists may already hold what was met
    // before the error. The partial calendar is freed by its Component.
    if (!scan.ok) {
        out.ok = false;
        out.error = scan.error;
        return out;
    }
    for (const series::Series &s : scan.series)
        icalcomponent_add_component(cal.get(), expectedEvent(s, stamp));
    out.expected = int(scan.series.size());
    // The _r variant returns a buffer the caller owns. QByteArray makes its own copy, so the
    // buffer can be released straight after.
    char *text = icalcomponent_as_ical_string_r(cal.get());
    out.ics = QByteArray(text);
    icalmemory_free_buffer(text);
    return out;
}

// error may be null and is left untouched on success; on failure it gets the destination's own
// reason in brackets.
bool write(const QString &path, const QByteArray &ics, QString *error) {
    safefile::Destination dest(path);
    if (dest.writeAll(ics))
        return true;
    if (error)
        *error = QStringLiteral("impossibile scrivere il file (%1)").arg(dest.errorString());
    return false;
}

} // namespace calendarfile
