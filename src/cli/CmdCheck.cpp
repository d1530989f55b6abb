#include "cli/Cli.h"

#include "archive/Archive.h"
#include "archive/DateText.h"

namespace {

bool allDigits(const QString &s) {
    if (s.isEmpty())
        return false;
    for (QChar c : s)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

// Reports the cards whose stored data breaks a rule that the editor enforces when it saves, so
// that a card written by another tool or damaged on disk is found before the lists miss it.
int runCheck(cli::Context &ctx) {
    if (!ctx.args.isEmpty()) {
        ctx.err << "usage: cartuvia-cli [--folder DIR] check\n";
        return 2;
    }
    Archive archive(ctx.folder, Archive::Mode::ReadOnly);
    if (!archive.open()) {
        ctx.err << "cartuvia-cli check: cannot read the archive " << archive.path() << ": "
                << archive.errorString() << "\n";
        return 2;
    }
    const auto count = archive.count();
    const auto trailing = archive.trailingBytes();
    if (!count || !trailing) {
        ctx.err << "cartuvia-cli check: " << archive.errorString() << "\n";
        return 2;
    }
    ctx.out << "cards: " << *count << "\n";
    ctx.out << "trailing fragment: " << *trailing << " bytes\n";

    qint64 faulty = 0;
    const int currentYear = QDate::currentDate().year();
    const bool read = archive.forEach([&](const char *record, qint64 position) {
        QStringList problems;
        const QString due = decodeField(record, Field::DataSca);
        if (!datetext::isValid(due, currentYear))
            problems << QStringLiteral("due date is not a valid date: \"%1\"").arg(due);
        const QString paid = decodeField(record, Field::Pagato);
        const QString paidOn = decodeField(record, Field::DataPag);
        if (paid == kPaidYes && paidOn.isEmpty())
            problems << QStringLiteral("paid without a payment date");
        else if (paid == kPaidNo && !paidOn.isEmpty())
            problems << QStringLiteral("payment date \"%1\" on an unpaid card").arg(paidOn);
        else if (paid != kPaidYes && paid != kPaidNo)
            problems
                << QStringLiteral("paid flag is neither \"S\u00ec\" nor \"No\": \"%1\"").arg(paid);
        const QString notice = decodeField(record, Field::Preavviso);
        if (!allDigits(notice))
            problems << QStringLiteral("notice days are not digits: \"%1\"").arg(notice);
        if (!problems.isEmpty()) {
            ++faulty;
            ctx.out << "card " << position << ": " << problems.join(QStringLiteral("; ")) << "\n";
        }
        return true;
    });
    if (!read) {
        ctx.err << "cartuvia-cli check: reading the archive failed: " << archive.errorString()
                << "\n";
        return 2;
    }
    return faulty == 0 ? 0 : 1;
}

const cli::Registration registration("check", "check", runCheck);

} // namespace
