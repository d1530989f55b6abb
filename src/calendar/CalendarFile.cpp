#include "calendar/CalendarFile.h"

#include "archive/Archive.h"
#include "archive/ProgramFolder.h"
#include "archive/SafeFile.h"
#include "lists/Listing.h"

#include <libical/ical.h>

#include <QDateTime>
#include <QStringList>
#include <memory>

namespace calendarfile {

namespace {

struct ComponentFree {
    void operator()(icalcomponent *c) const { icalcomponent_free(c); }
};
using Component = std::unique_ptr<icalcomponent, ComponentFree>;

QByteArray utf8(const QString &s) {
    return s.toUtf8();
}

icaltimetype dateOf(const QDate &d) {
    icaltimetype t = icaltime_null_date();
    t.year = d.year();
    t.month = d.month();
    t.day = d.day();
    return t;
}

// The title a calendar shows for the day: bill type, account holder and amount.
QString summaryOf(const char *record) {
    const QString tipo = decodeField(record, Field::TipoBolletta);
    const QString intestatario = decodeField(record, Field::Intestatario);
    const QString importo = decodeField(record, Field::Importo);
    QStringList parts;
    parts << (tipo.isEmpty() ? QStringLiteral("Scadenza bolletta")
                             : QStringLiteral("Scadenza bolletta %1").arg(tipo));
    if (!intestatario.isEmpty())
        parts << intestatario;
    if (!importo.isEmpty())
        parts << QStringLiteral("\u20ac %1").arg(importo);
    return parts.join(QStringLiteral(" - "));
}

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
        if (!value.isEmpty())
            lines << QStringLiteral("%1: %2").arg(QLatin1String(l.label), value);
    }
    lines << QStringLiteral("Scheda n. %1 dell'archivio di Cartuvia").arg(position);
    return lines.join(QLatin1Char('\n'));
}

icalcomponent *alarm(int daysBefore, const QString &text) {
    icaltriggertype trigger;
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

icalcomponent *event(const char *record, qint64 position, const QDate &due,
                     std::optional<int> notice, const icaltimetype &stamp) {
    const QString summary = summaryOf(record);
    icalcomponent *e = icalcomponent_new_vevent();
    icalcomponent_add_property(e, icalproperty_new_uid(utf8(uidFor(position)).constData()));
    icalcomponent_add_property(e, icalproperty_new_dtstamp(stamp));
    icalcomponent_add_property(e, icalproperty_new_dtstart(dateOf(due)));
    icalcomponent_add_property(e, icalproperty_new_dtend(dateOf(due.addDays(1))));
    icalcomponent_add_property(e, icalproperty_new_summary(utf8(summary).constData()));
    icalcomponent_add_property(
        e, icalproperty_new_description(utf8(descriptionOf(record, position)).constData()));
    icalcomponent_add_property(e, icalproperty_new_categories("Bollette"));
    // A due date is a reminder, not an appointment: it does not make the day busy.
    icalcomponent_add_property(e, icalproperty_new_transp(ICAL_TRANSP_TRANSPARENT));
    if (notice && *notice > 0) {
        const QString when = *notice == 1 ? QStringLiteral("Domani scade")
                                          : QStringLiteral("Tra %1 giorni scade").arg(*notice);
        icalcomponent_add_component(e, alarm(*notice, QStringLiteral("%1: %2").arg(when, summary)));
    }
    icalcomponent_add_component(e, alarm(0, QStringLiteral("Oggi scade: %1").arg(summary)));
    return e;
}

} // namespace

QString uidFor(qint64 position) {
    return QStringLiteral("cartuvia-scheda-%1@cartuvia").arg(position);
}

Result build(const QDate &today, bool readOnly) {
    Result out;
    Component cal(icalcomponent_new_vcalendar());
    icalcomponent_add_property(cal.get(), icalproperty_new_version("2.0"));
    icalcomponent_add_property(cal.get(),
                               icalproperty_new_prodid("-//Cartuvia//Scadenze bollette//IT"));
    icalcomponent_add_property(cal.get(), icalproperty_new_calscale("GREGORIAN"));
    icalcomponent_add_property(cal.get(), icalproperty_new_method(ICAL_METHOD_PUBLISH));
    icalproperty *name = icalproperty_new_x("Scadenze bollette");
    icalproperty_set_x_name(name, "X-WR-CALNAME");
    icalcomponent_add_property(cal.get(), name);

    const icaltimetype stamp = icaltime_from_timet_with_zone(
        time_t(QDateTime::currentSecsSinceEpoch()), 0, icaltimezone_get_utc_timezone());

    const auto card = [&](const char *record, qint64 position) {
        if (!lists::isUnpaid(record))
            return true;
        const auto due = lists::dueDate(record, today.year());
        if (!due) {
            out.unreadableDueDate.append(position);
            return true;
        }
        const auto notice = lists::noticeDays(record);
        if (!notice)
            out.unreadableNotice.append(position);
        icalcomponent_add_component(cal.get(), event(record, position, *due, notice, stamp));
        ++out.events;
        return true;
    };
    if (!Archive::scan(programfolder::path(),
                       readOnly ? Archive::Mode::ReadOnly : Archive::Mode::ReadWrite, card,
                       &out.error)) {
        out.ok = false;
        return out;
    }
    char *text = icalcomponent_as_ical_string_r(cal.get());
    out.ics = QByteArray(text);
    icalmemory_free_buffer(text);
    return out;
}

bool write(const QString &path, const QByteArray &ics, QString *error) {
    if (safefile::write(path, ics))
        return true;
    if (error)
        *error = QStringLiteral("impossibile scrivere il file");
    return false;
}

} // namespace calendarfile
