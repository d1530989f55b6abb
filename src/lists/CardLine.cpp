#include "lists/CardLine.h"

#include "archive/Cp1252.h"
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

namespace {

// Appends a field's trimmed stored text, padded with blanks or cut to width (width < 0: whole).
void appendField(QString &line, const char *record, Field f, int width) {
    const auto [bytes, length] = trimmedFieldBytes(record, f);
    const int take = width < 0 ? length : std::min(length, width);
    const qsizetype at = line.size();
    line.resize(at + std::max(take, width));
    QChar *d = line.data() + at;
    for (int i = 0; i < take; ++i)
        d[i] = cp1252::charFor(static_cast<unsigned char>(bytes[i]));
    for (int i = take; i < width; ++i)
        d[i] = QLatin1Char(' ');
}

} // namespace

QString cardLine(const char *r) {
    // Built straight from the record bytes into one string: a list of many cards makes no
    // text per field.
    QString line;
    line.reserve(kFixedWidth + trimmedFieldBytes(r, Field::Esecutore).second);
    appendField(line, r, Field::TipoBolletta, 25);
    line += QStringLiteral("  \u20AC ");
    appendField(line, r, Field::Importo, 12);
    line += QStringLiteral("  Scad. ");
    appendField(line, r, Field::DataSca, 10);
    line += QStringLiteral("  ");
    appendField(line, r, Field::Causale, 30);
    line += QStringLiteral("  A: ");
    appendField(line, r, Field::Intestatario, 30);
    line += QStringLiteral(" Da: ");
    appendField(line, r, Field::Esecutore, -1);
    return line;
}

bool lineLess(const QString &a, const QString &b) {
    return text::compareFolded(a, b) < 0;
}

void sortEntries(std::vector<ListEntry> &entries) {
    // Sorted in place: equal lines fall back on their card positions, which is file order, so
    // no merge buffer is needed to keep it.
    std::sort(entries.begin(), entries.end(), [](const ListEntry &a, const ListEntry &b) {
        const int c = text::compareFolded(a.line, b.line);
        return c < 0 || (c == 0 && a.position < b.position);
    });
}

} // namespace lists
