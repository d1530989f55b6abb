// cartuvia-cli summary: the payment statement of a period, as the statement window shows it.
#include "archive/DateText.h"
#include "cli/Cli.h"
#include "summary/Statement.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

const char *const kUsage =
    "summary --from dd/mm/yyyy --to dd/mm/yyyy [--esecutore T] [--tipo T] [--json]   paid cards "
    "of the period and their total";

int summaryCommand(cli::Context &ctx)
{
    QStringList args = ctx.args;
    bool ok = true;
    StatementCriteria criteria;
    const bool haveFrom = cli::takeOption(args, QStringLiteral("--from"), criteria.from, ok);
    const bool haveTo = cli::takeOption(args, QStringLiteral("--to"), criteria.to, ok);
    cli::takeOption(args, QStringLiteral("--esecutore"), criteria.esecutore, ok);
    cli::takeOption(args, QStringLiteral("--tipo"), criteria.tipo, ok);
    const bool json = cli::takeFlag(args, QStringLiteral("--json"));
    if (!ok || !args.isEmpty() || !haveFrom || !haveTo) {
        ctx.err << "usage: cartuvia-cli [--folder DIR] " << kUsage << "\n";
        return 2;
    }
    const auto from = datetext::parse(criteria.from);
    const auto to = datetext::parse(criteria.to);
    if (!from || !to) {
        ctx.err << "cartuvia-cli summary: --from and --to want existing dates dd/mm/yyyy\n";
        return 2;
    }
    if (*from > *to) {
        ctx.err << "cartuvia-cli summary: the end of the period (" << criteria.to
                << ") is before its start (" << criteria.from << ")\n";
        return 2;
    }
    // Written the way the window writes them, so both give the same interval text.
    criteria.from = datetext::write(*from);
    criteria.to = datetext::write(*to);

    const Statement st = statement::compute(ctx.folder, criteria, Archive::Mode::ReadOnly, json);
    if (!st.complete) {
        ctx.err << "cartuvia-cli summary: cannot read the archive in " << ctx.folder << "\n";
        return 2;
    }
    const std::vector<lists::ListEntry> entries = statement::sortedLines(st);
    if (json) {
        for (const lists::ListEntry &e : entries) {
            const auto card = st.cards.constFind(e.position);
            QJsonObject fields;
            for (int i = 0; i < kFieldCount && card != st.cards.cend(); ++i)
                fields.insert(QString::fromLatin1(fieldSpec(i).name), card->fields[i]);
            const QJsonObject o{{QStringLiteral("position"), double(e.position)},
                                {QStringLiteral("line"), e.line},
                                {QStringLiteral("fields"), fields}};
            ctx.out << QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)) << "\n";
        }
        QJsonArray leftOut;
        for (qint64 p : st.leftOut)
            leftOut.append(double(p));
        const QJsonObject total{{QStringLiteral("interval"), st.interval},
                                {QStringLiteral("total"), st.total},
                                {QStringLiteral("leftOut"), leftOut}};
        ctx.out << QString::fromUtf8(QJsonDocument(total).toJson(QJsonDocument::Compact)) << "\n";
    } else {
        for (const lists::ListEntry &e : entries)
            ctx.out << e.line << "\n";
        ctx.out << QStringLiteral("TOTALE IMPORTI VERSATI:  \u20ac ") << st.total << "\n";
    }
    ctx.out.flush();
    if (!st.leftOut.isEmpty()) {
        QStringList positions;
        for (qint64 p : st.leftOut)
            positions << QString::number(p);
        ctx.err << "cartuvia-cli summary: paid cards left out, their amount or payment date cannot "
                   "be read: "
                << positions.join(QStringLiteral(", ")) << "\n";
    }
    return 0;
}

const cli::Registration registration("summary", kUsage, summaryCommand);

} // namespace
