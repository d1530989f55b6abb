#include "lists/CardLine.h"

#include "archive/Text.h"

#include <algorithm>

namespace lists {

namespace {

QString fixed(const QString &s, int width) {
    return s.size() >= width ? s.left(width) : s + QString(width - s.size(), QLatin1Char(' '));
}

QString build(const QString &tipo, const QString &importo, const QString &dataSca,
              const QString &causale, const QString &intestatario, const QString &esecutore) {
    QString line;
    line.reserve(kFixedWidth + esecutore.size());
    line += fixed(tipo, 25);
    line += QStringLiteral("  \u20AC ");
    line += fixed(importo, 12);
    line += QStringLiteral("  Scad. ");
    line += fixed(dataSca, 10);
    line += QStringLiteral("  ");
    line += fixed(causale, 30);
    line += QStringLiteral("  A: ");
    line += fixed(intestatario, 30);
    line += QStringLiteral(" Da: ");
    line += esecutore;
    return line;
}

} // namespace

QString cardLine(const TScheda &c) {
    using text::trim;
    return build(trim(c[Field::TipoBolletta]), trim(c[Field::Importo]), trim(c[Field::DataSca]),
                 trim(c[Field::Causale]), trim(c[Field::Intestatario]), trim(c[Field::Esecutore]));
}

QString cardLine(const char *r) {
    return build(decodeField(r, Field::TipoBolletta), decodeField(r, Field::Importo),
                 decodeField(r, Field::DataSca), decodeField(r, Field::Causale),
                 decodeField(r, Field::Intestatario), decodeField(r, Field::Esecutore));
}

bool lineLess(const QString &a, const QString &b) {
    return text::compareFolded(a, b) < 0;
}

void sortEntries(std::vector<ListEntry> &entries) {
    std::stable_sort(entries.begin(), entries.end(), [](const ListEntry &a, const ListEntry &b) {
        return lineLess(a.line, b.line);
    });
}

} // namespace lists
