// cartuvia-cli due / overdue / search: the card lines of the due list, the overdue list and the
// search, in list order, with the same selection and matching as the windows.
#include "archive/Archive.h"
#include "archive/DateText.h"
#include "archive/ProgramFolder.h"
#include "cli/Cli.h"
#include "lists/Listing.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Prints the listing; exit 1 when at least one card is listed, 0 when none, 2 on error.
int print(cli::Context &ctx, const QString &command, const lists::Listing &listing, bool json) {
    if (!listing.ok) {
        ctx.err << "cartuvia-cli " << command << ": cannot read the archive "
                << programfolder::file(QString::fromLatin1(Archive::kFileName)) << ": "
                << listing.error << "\n";
        return 2;
    }
    if (json) {
        Archive archive(programfolder::path(), Archive::Mode::ReadOnly);
        if (!archive.open()) {
            ctx.err << "cartuvia-cli " << command << ": " << archive.errorString() << "\n";
            return 2;
        }
        for (const lists::ListEntry &e : listing.entries) {
            const auto card = archive.readCard(e.position);
            if (!card) {
                ctx.err << "cartuvia-cli " << command << ": " << archive.errorString() << "\n";
                return 2;
            }
            QJsonObject fields;
            for (int i = 0; i < kFieldCount; ++i)
                fields.insert(QString::fromLatin1(fieldSpec(i).name), card->fields[i]);
            QJsonObject o{{QStringLiteral("position"), double(e.position)},
                          {QStringLiteral("line"), e.line},
                          {QStringLiteral("fields"), fields}};
            ctx.out << QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)) << "\n";
        }
    } else {
        for (const lists::ListEntry &e : listing.entries)
            ctx.out << e.line << "\n";
    }
    ctx.out.flush();
    if (!listing.unreadable.isEmpty()) {
        QStringList positions;
        for (qint64 p : listing.unreadable)
            positions << QString::number(p);
        ctx.err << "cartuvia-cli " << command
                << ": cards not listed, their due date or notice days cannot be read: "
                << positions.join(QStringLiteral(", ")) << "\n";
    }
    return listing.entries.empty() ? 0 : 1;
}

int deadline(cli::Context &ctx, lists::Deadline list, const QString &command) {
    QStringList args = ctx.args;
    bool ok = true;
    QString todayText;
    QDate today = QDate::currentDate();
    if (cli::takeOption(args, QStringLiteral("--today"), todayText, ok)) {
        const auto d = datetext::parse(todayText, today.year());
        if (!d) {
            ctx.err << "cartuvia-cli " << command << ": --today wants a date dd/mm/yyyy, not "
                    << todayText << "\n";
            return 2;
        }
        today = *d;
    }
    const bool json = cli::takeFlag(args, QStringLiteral("--json"));
    if (!ok || !args.isEmpty()) {
        ctx.err << "cartuvia-cli " << command
                << ": unexpected arguments: " << args.join(QLatin1Char(' ')) << "\n";
        return 2;
    }
    return print(ctx, command, lists::listDeadlines(list, today, true), json);
}

const char *const kSearchOptions[lists::kFilterCount] = {
    "--conto", "--importo",  "--intestatario", "--esecutore", "--causale",
    "--tipo",  "--scadenza", "--pagamento",    "--timbro",    "--note"};

int searchCommand(cli::Context &ctx) {
    QStringList args = ctx.args;
    bool ok = true;
    lists::Filters filters;
    for (int i = 0; i < lists::kFilterCount; ++i)
        cli::takeOption(args, QString::fromLatin1(kSearchOptions[i]), filters[i], ok);
    const bool json = cli::takeFlag(args, QStringLiteral("--json"));
    if (!ok || !args.isEmpty()) {
        ctx.err << "cartuvia-cli search: unexpected or incomplete arguments: "
                << args.join(QLatin1Char(' ')) << "\n";
        return 2;
    }
    return print(ctx, QStringLiteral("search"), lists::search(filters, true), json);
}

const cli::Registration dueCommand("due",
                                   "due [--today dd/mm/yyyy] [--json]   unpaid cards whose notice "
                                   "period has begun (exit 1 when any)",
                                   [](cli::Context &ctx) {
                                       return deadline(ctx, lists::Deadline::Due,
                                                       QStringLiteral("due"));
                                   });
const cli::Registration overdueCommand(
    "overdue",
    "overdue [--today dd/mm/yyyy] [--json]   unpaid cards past their due date (exit 1 when any)",
    [](cli::Context &ctx) {
        return deadline(ctx, lists::Deadline::Overdue, QStringLiteral("overdue"));
    });
const cli::Registration searchRegistration(
    "search",
    "search [--conto T] [--importo T] [--intestatario T] [--esecutore T] [--causale T] [--tipo T] "
    "[--scadenza T] [--pagamento T] [--timbro T] [--note T] [--json]   cards matching every given "
    "filter "
    "(exit 1 when any)",
    searchCommand);

} // namespace
