/*
 * Works out what the desktop reminder has to say and hands it to a loadable module that shows it.
 * collect() counts the cards in notice and overdue in one pass, keeping only the few earliest, and
 * adds the expected bills after the pass, when the series are known. worthNotice(), title() and
 * body() read nothing but that Result, so the counts and the short list in it must agree. notify()
 * is independent of them and sends whatever two strings it is given.
 */
#include "calendar/Reminder.h"

#include "base/Modules.h"
#include "archive/DateText.h"
#include "archive/ProgramFolder.h"
#include "calendar/NotifyModule.h"
#include "calendar/Series.h"
#include "lists/Listing.h"

#include <algorithm>

namespace reminder {

namespace {

// A card without a type reads "Bolletta", and one without an amount shows the type alone.
QString billText(const char *record) {
    const QString tipo = decodeField(record, Field::TipoBolletta);
    const QString importo = decodeField(record, Field::Importo);
    QStringList parts;
    parts << (tipo.isEmpty() ? QStringLiteral("Bolletta") : tipo);
    if (!importo.isEmpty())
        parts << QStringLiteral("\u20ac %1").arg(importo);
    return parts.join(QStringLiteral(", "));
}

QString expectedText(const series::Series &s) {
    if (!s.estimate)
        return s.type;
    return QStringLiteral("%1, stima \u20ac %2").arg(s.type, series::estimateText(s));
}

// The position breaks ties between equal dates, so the choice of the bills shown doesn't depend on
// chance. The early exit in collect() and its sorted insertion must both use this same order.
bool earlier(const Bill &a, const Bill &b) {
    return a.due != b.due ? a.due < b.due : a.position < b.position;
}

} // namespace

Result collect(const QDate &today, bool readOnly) {
    Result out;
    QList<Bill> listed;
    const auto card = [&](const char *record, qint64 position) {
        // Both selections are asked about every card because a card may be listed by both. Overdue
        // wins, so such a card is counted once and inNotice holds only bills that are not overdue
        // yet.
        const lists::Verdict due = lists::select(lists::Deadline::Due, record, today);
        const lists::Verdict overdue = lists::select(lists::Deadline::Overdue, record, today);
        if (overdue == lists::Verdict::Listed)
            ++out.overdue;
        else if (due == lists::Verdict::Listed)
            ++out.inNotice;
        // One test for both verdicts adds the position once even when neither selection can read
        // the card.
        if (due == lists::Verdict::Unreadable || overdue == lists::Verdict::Unreadable)
            out.unreadable.append(position);
        if (due != lists::Verdict::Listed && overdue != lists::Verdict::Listed)
            return;
        // The due date is dereferenced without a check: this relies on a Listed verdict being
        // given only to cards whose due date reads for the same year.
        Bill b{*lists::dueDate(record, today.year()), position, QString(),
               overdue == lists::Verdict::Listed ? Bill::Kind::Overdue : Bill::Kind::InNotice};
        // Only the earliest few are shown: keep the list short while reading.
        if (listed.size() == kShown && !earlier(b, listed.last()))
            return;
        // The text is built only now, so cards that don't make the short list cost no decoding of
        // type and amount.
        b.text = billText(record);
        listed.insert(std::upper_bound(listed.begin(), listed.end(), b, earlier) - listed.begin(),
                      b);
        // The insertion can bring the list to six; the last one, the latest due, drops out.
        if (listed.size() > kShown)
            listed.removeLast();
    };
    const series::Scan scan = series::scanExpected(programfolder::path(), readOnly, today, card);
    if (!scan.ok) {
        out.ok = false;
        out.error = scan.error;
        return out;
    }
    out.first = listed;
    // The bills to pay come first; the expected ones, by date, fill what room is left.
    for (const series::Series &s : scan.series) {
        ++out.expected;
        const bool late = s.expected < today;
        // A bill expected today is not late yet; it becomes so tomorrow.
        out.late += int(late);
        // All expected bills are counted above, but only those that fit are listed: with three
        // bills to pay, the first two expected ones are shown. positions.last() is valid because
        // series::find gives every series three positions.
        if (out.first.size() < kShown)
            out.first.append({s.expected, s.positions.last(), expectedText(s),
                              late ? Bill::Kind::ExpectedLate : Bill::Kind::Expected});
    }
    return out;
}

// r.expected is left out on purpose: expected bills that are not late don't raise a notification
// by themselves.
bool worthNotice(const Result &r) {
    return r.inNotice + r.overdue + r.late > 0;
}

// Leaves out the groups that are zero. Two in notice, one overdue and three expected of which one
// late give "Cartuvia: 2 bollette in scadenza, 1 bolletta scaduta, 3 bollette attese (1 in
// ritardo)".
QString title(const Result &r) {
    QStringList parts;
    if (r.inNotice > 0)
        parts << (r.inNotice == 1 ? QStringLiteral("1 bolletta in scadenza")
                                  : QStringLiteral("%1 bollette in scadenza").arg(r.inNotice));
    if (r.overdue > 0)
        parts << (r.overdue == 1 ? QStringLiteral("1 bolletta scaduta")
                                 : QStringLiteral("%1 bollette scadute").arg(r.overdue));
    if (r.expected > 0) {
        QString expected = r.expected == 1 ? QStringLiteral("1 bolletta attesa")
                                           : QStringLiteral("%1 bollette attese").arg(r.expected);
        // When all the expected bills are late the number would only repeat itself, so the bracket
        // drops it.
        if (r.late == r.expected)
            expected += QStringLiteral(" (in ritardo)");
        else if (r.late > 0)
            expected += QStringLiteral(" (%1 in ritardo)").arg(r.late);
        parts << expected;
    }
    return QStringLiteral("Cartuvia: ") + parts.join(QStringLiteral(", "));
}

QString body(const Result &r) {
    QStringList lines;
    for (const Bill &b : r.first) {
        QString when;
        switch (b.kind) {
        case Bill::Kind::Overdue:
            when = QStringLiteral("Scaduta il");
            break;
        case Bill::Kind::InNotice:
            when = QStringLiteral("Scade il");
            break;
        case Bill::Kind::Expected:
            when = QStringLiteral("Attesa il");
            break;
        case Bill::Kind::ExpectedLate:
            when = QStringLiteral("Attesa dal");
            break;
        }
        lines << QStringLiteral("%1 %2: %3").arg(when, datetext::write(b.due), b.text);
    }
    // What the counts hold beyond the lines shown: 4 in notice, 2 overdue and 1 expected with 5
    // lines listed leave 2, "e altre 2.".
    const int rest = r.inNotice + r.overdue + r.expected - int(r.first.size());
    if (rest > 0)
        lines << (rest == 1 ? QStringLiteral("e un'altra.")
                            : QStringLiteral("e altre %1.").arg(rest));
    return lines.join(QLatin1Char('\n'));
}

// A module that can't be loaded ends here, with error already passed to the loader. Otherwise the
// module's answer decides: 1 is success, 0 keeps the reason it wrote in why, and a negative value
// replaces that with the message about another version.
bool notify(const QString &title, const QString &body, QString *error) {
    const auto send = modules::entry<NotifyEntry>(kNotifyModule, error);
    if (!send)
        return false;
    QString why;
    const int sent = send(kNotifyApi, title, body, &why);
    if (sent < 0)
        why = modules::otherVersion(kNotifyModule);
    if (sent != 1 && error)
        *error = why;
    return sent == 1;
}

} // namespace reminder
