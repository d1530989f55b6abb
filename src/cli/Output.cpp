#include "cli/Output.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

namespace cli {

QJsonObject fieldsJson(const TScheda &card) {
    QJsonObject fields;
    for (int i = 0; i < kFieldCount; ++i)
        fields.insert(QString::fromLatin1(fieldSpec(i).name), card.fields[i]);
    return fields;
}

QString cardJson(const lists::ListEntry &entry, const TScheda *card) {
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

} // namespace cli
