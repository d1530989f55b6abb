/*
 * Turns cards into JSON, positions into a list, and indexing progress into a line on standard
 * error.
 */
#include "cli/Output.h"

#include "cli/Cli.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <memory>

namespace cli {

QJsonObject fieldsJson(const TScheda &card) {
    QJsonObject fields;
    for (int i = 0; i < kFieldCount; ++i)
        fields.insert(QString::fromLatin1(fieldSpec(i).name), card.fields[i]);
    return fields;
}

QString cardJson(const lists::ListEntry &entry, const TScheda *card) {
    // A double holds whole numbers exactly up to 2^53.
    const QJsonObject o{{QStringLiteral("position"), double(entry.position)},
                        {QStringLiteral("line"), entry.line},
                        {QStringLiteral("fields"), card ? fieldsJson(*card) : QJsonObject()}};
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

QString positionList(const QList<qint64> &positions) {
    QStringList texts;
    for (qint64 p : positions)
        texts << QString::number(p);
    return texts.join(QStringLiteral(", "));
}

std::function<void(qint64, qint64)> indexProgress(Context &ctx) {
    // Copies of the returned function share this timer. The context is captured by reference and
    // must outlive them.
    auto shown = std::make_shared<QElapsedTimer>();
    shown->start();
    return [&ctx, shown](qint64 done, qint64 total) {
        // The final report is never held back.
        if (done != total && shown->elapsed() < 200)
            return;
        // The carriage return lets the next report overwrite this one.
        ctx.err << QStringLiteral("Indicizzazione: %1 di %2 documenti").arg(done).arg(total)
                << (done == total ? "\n" : "\r");
        ctx.err.flush();
        shown->restart();
    };
}

} // namespace cli
