/*
 * Brings page text and typed text to one common form and shows where they meet. codesOf folds the
 * page's text and parseTerms the typed words; each typed word becomes a Term, from which wordQuery
 * and codeQuery make the index's query strings. snippet then looks for the same terms in the text
 * itself. That works only because fold keeps the length, so that an offset in the folded text is
 * the same offset in the original.
 */
#include "search/Words.h"

namespace search {

namespace {

// "È" decomposes into E and a combining accent; the accent is dropped and "e" remains. "ß" folds
// to "ss", two characters, so it falls back to its own lower case and the length stays one.
QChar foldChar(QChar c) {
    if (c.unicode() < 0x80)
        return c.toLower();
    const QString d = QString(c).normalized(QString::NormalizationForm_D);
    QString kept;
    for (QChar k : d)
        if (k.category() != QChar::Mark_NonSpacing)
            kept += k;
    kept = kept.toCaseFolded();
    return kept.size() == 1 ? kept[0] : c.toLower();
}

bool isWordChar(QChar c) {
    return c.isLetterOrNumber();
}

QString quoted(const QString &s) {
    QString q = s;
    q.replace(u'"', QStringLiteral("\"\""));
    return u'"' + q + u'"';
}

} // namespace

QString fold(const QString &text) {
    QString out(text.size(), Qt::Uninitialized);
    QChar *o = out.data();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // Half of a surrogate pair means nothing by itself, so both halves are copied unchanged.
        o[i] = c.isHighSurrogate() || c.isLowSurrogate() ? c : foldChar(c);
    }
    return out;
}

QString codesOf(const QString &text) {
    QString out;
    const QString folded = fold(text);
    qsizetype i = 0;
    const qsizetype n = folded.size();
    while (i < n) {
        while (i < n && folded[i].isSpace())
            ++i;
        QString piece;
        bool digit = false;
        for (; i < n && !folded[i].isSpace(); ++i) {
            const QChar c = folded[i];
            if (c.isLetterOrNumber()) {
                piece += c;
                digit = digit || c.isDigit();
            }
        }
        // "A-1312/B" leaves "a1312b" and is kept; "A-12" leaves three characters and is dropped,
        // as is "luce", which has no digit.
        if (digit && piece.size() >= kCodeRun) {
            out += piece;
            out += u'\n';
        }
    }
    return out;
}

// "A-12" gives the parts a and 12 but no code, being too short; "luce" does get one, since no
// digit is required here. A word of punctuation alone gives no term, so findTerm can rely on a
// first part.
QList<Term> parseTerms(const QString &typed) {
    QList<Term> terms;
    for (const QString &word : fold(typed).split(u' ', Qt::SkipEmptyParts)) {
        Term t;
        QString part;
        for (QChar c : word) {
            if (isWordChar(c)) {
                part += c;
                t.code += c;
            } else if (!part.isEmpty()) {
                t.parts << part;
                part.clear();
            }
        }
        if (!part.isEmpty())
            t.parts << part;
        if (t.code.size() < kCodeRun)
            t.code.clear();
        if (!t.parts.isEmpty())
            terms << t;
    }
    return terms;
}

QString wordQuery(const Term &term) {
    QStringList parts;
    for (const QString &p : term.parts)
        parts << quoted(p) + u'*';
    return parts.join(QStringLiteral(" AND "));
}

QString codeQuery(const Term &term) {
    return term.code.isEmpty() ? QString() : quoted(term.code);
}

QString Snippet::marked() const {
    if (!found())
        return text;
    return text.left(markStart) + u'\u00ab' + text.mid(markStart, markLength) + u'\u00bb' +
           text.mid(markStart + markLength);
}

namespace {

// Where the term starts in the folded text, and how many characters it covers.
std::pair<qsizetype, qsizetype> findTerm(const QString &folded, const Term &term) {
    // A word start of its first part.
    const QString &first = term.parts.first();
    // The match must begin a word and is stretched to that word's end: "boll" in "la bolletta"
    // gives start 3, length 8.
    for (qsizetype at = folded.indexOf(first); at >= 0; at = folded.indexOf(first, at + 1)) {
        if (at > 0 && isWordChar(folded[at - 1]))
            continue;
        qsizetype end = at + first.size();
        while (end < folded.size() && isWordChar(folded[end]))
            ++end;
        return {at, end - at};
    }
    if (term.code.isEmpty())
        return {-1, 0};
    // A run of a code: the letters and digits of the text, blanks ending a piece.
    QString stripped;
    // Maps each kept character back to its place in the text. For the code t001 in "it-001 x",
    // stripped is "it001 x"; the run at 1 to 4 maps to 1 to 5, so the match is "t-001" with its
    // hyphen.
    QList<qsizetype> origin;
    for (qsizetype i = 0; i < folded.size(); ++i) {
        const QChar c = folded[i];
        if (isWordChar(c)) {
            stripped += c;
            origin << i;
        } else if (c.isSpace()) {
            stripped += u' ';
            origin << i;
        }
    }
    const qsizetype at = stripped.indexOf(term.code);
    if (at < 0)
        return {-1, 0};
    const qsizetype start = origin[at];
    const qsizetype end = origin[at + term.code.size() - 1] + 1;
    return {start, end - start};
}

} // namespace

Snippet snippet(const QString &text, const QList<Term> &terms, int around) {
    Snippet s;
    if (terms.isEmpty())
        return s;
    const QString folded = fold(text);
    qsizetype at = -1, length = 0;
    for (const Term &t : terms) {
        const auto [a, l] = findTerm(folded, t);
        // The earliest place wins; on a tie the term typed first keeps it.
        if (a >= 0 && (at < 0 || a < at)) {
            at = a;
            length = l;
        }
    }
    if (at < 0)
        return s;
    qsizetype from = std::max<qsizetype>(0, at - around);
    qsizetype to = std::min<qsizetype>(text.size(), at + length + around);
    // Whole words at both ends.
    if (from > 0) {
        // The cut moves towards the match, to just past the next blank. With no blank before the
        // match it stays inside the word.
        qsizetype blank = from;
        while (blank < at && !text[blank].isSpace())
            ++blank;
        if (blank < at)
            from = blank + 1;
    }
    if (to < text.size()) {
        qsizetype blank = to;
        while (blank > at + length && !text[blank].isSpace())
            --blank;
        if (blank > at + length)
            to = blank;
    }
    // Every run of blanks and line breaks as one blank.
    auto flat = [](const QString &piece) {
        QString out;
        bool blank = false;
        for (QChar c : piece) {
            if (c.isSpace() || c.category() == QChar::Other_Control) {
                blank = true;
                continue;
            }
            if (blank)
                out += u' ';
            blank = false;
            out += c;
        }
        // A closing blank is kept because the piece may be followed by the match.
        if (blank)
            out += u' ';
        return out;
    };
    QString before = flat(text.mid(from, at - from));
    if (from == 0)
        while (before.startsWith(u' '))
            before.remove(0, 1);
    const QString match = flat(text.mid(at, length)).trimmed();
    QString after = flat(text.mid(at + length, to - at - length));
    if (to == text.size())
        while (after.endsWith(u' '))
            after.chop(1);
    s.text = (from > 0 ? QStringLiteral("\u2026") : QString()) + before;
    // Measured on the finished text, ellipsis included: after "…la " the match starts at 4.
    s.markStart = int(s.text.size());
    s.markLength = int(match.size());
    s.text += match + after + (to < text.size() ? QStringLiteral("\u2026") : QString());
    return s;
}

} // namespace search
