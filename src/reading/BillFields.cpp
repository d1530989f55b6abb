#include "reading/BillFields.h"

#include "archive/Text.h"
#include "import/InvoiceCards.h"
#include "scan/PaymentCode.h"

#include <QDate>
#include <QRegularExpression>

#include <algorithm>
#include <optional>

namespace reading {

namespace {

// ---------------------------------------------------------------------------------------------
// Forms

const QStringList kMonths = {
    QStringLiteral("gennaio"), QStringLiteral("febbraio"), QStringLiteral("marzo"),
    QStringLiteral("aprile"),  QStringLiteral("maggio"),   QStringLiteral("giugno"),
    QStringLiteral("luglio"),  QStringLiteral("agosto"),   QStringLiteral("settembre"),
    QStringLiteral("ottobre"), QStringLiteral("novembre"), QStringLiteral("dicembre")};

// Years a bill's dates can have: anything else is a misread or another number.
constexpr int kFirstYear = 2000;
constexpr int kLastYear = 2099;

QString digitsOnly(QString s) {
    s.remove(QRegularExpression(QStringLiteral("[\\s.]")));
    return s;
}

// A word folded for comparing labels: lower case, accents off, punctuation around it dropped.
QString folded(const QString &word) {
    QString out;
    for (QChar c : word.normalized(QString::NormalizationForm_D))
        if (c.category() != QChar::Mark_NonSpacing)
            out += c.toLower();
    static const QRegularExpression edges(QStringLiteral("^[^\\p{L}\\p{N}/]+|[^\\p{L}\\p{N}/]+$"));
    out.remove(edges);
    return out;
}

// Units after a number that make it a quantity, not money.
bool isUnit(const QString &word) {
    static const QStringList units = {
        QStringLiteral("kwh"), QStringLiteral("smc"),   QStringLiteral("mc"),
        QStringLiteral("m3"),  QStringLiteral("m³"),    QStringLiteral("kw"),
        QStringLiteral("%"),   QStringLiteral("litri"), QStringLiteral("giorni"),
        QStringLiteral("gb"),  QStringLiteral("min"),   QStringLiteral("sms")};
    return units.contains(word.toLower().remove(QRegularExpression(QStringLiteral("[.,:;]$"))));
}

} // namespace

namespace form {

QString amount(const QString &text) {
    static const QRegularExpression re(
        QStringLiteral("^(?:€|EUR|euro)?\\s*([-−])?\\s*(?:€|EUR|euro)?\\s*(\\d{1,3}(?:\\.\\d{3})+|"
                       "\\d{1,9}),(\\d{2})"
                       "\\s*(?:€|EUR|euro)?\\s*(-)?$"),
        QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(text.trimmed());
    if (!m.hasMatch())
        return {};
    QString whole = m.captured(2);
    whole.remove(u'.');
    whole = QString::number(whole.toLongLong());
    const bool negative = !m.captured(1).isEmpty() || !m.captured(4).isEmpty();
    return (negative ? QStringLiteral("-") : QString()) + whole + u',' + m.captured(3);
}

QString date(const QString &text) {
    static const QRegularExpression numeric(
        QStringLiteral("^(\\d{1,2})\\s*[/.\\-]\\s*(\\d{1,2})\\s*[/.\\-]\\s*(\\d{4}|\\d{2})$"));
    static const QRegularExpression words(QStringLiteral("^(\\d{1,2})\\s+(\\p{L}+)\\s+(\\d{4})$"));
    int d = 0, m = 0, y = 0;
    const QString t = text.trimmed();
    if (const auto n = numeric.match(t); n.hasMatch()) {
        d = n.captured(1).toInt();
        m = n.captured(2).toInt();
        y = n.captured(3).toInt();
        if (n.captured(3).size() == 2)
            y += 2000;
    } else if (const auto w = words.match(t); w.hasMatch()) {
        d = w.captured(1).toInt();
        m = int(kMonths.indexOf(folded(w.captured(2)))) + 1;
        y = w.captured(3).toInt();
    } else {
        return {};
    }
    if (y < kFirstYear || y > kLastYear || !QDate(y, m, d).isValid())
        return {};
    return QDate(y, m, d).toString(QStringLiteral("dd/MM/yyyy"));
}

QString pod(const QString &text) {
    QString t = text;
    t.remove(QRegularExpression(QStringLiteral("\\s")));
    t = t.toUpper();
    static const QRegularExpression re(QStringLiteral("^IT\\d{3}E\\d{8}[0-9A-Z]?$"));
    return re.match(t).hasMatch() ? t : QString();
}

QString pdr(const QString &text) {
    const QString t = digitsOnly(text);
    static const QRegularExpression re(QStringLiteral("^\\d{14}$"));
    return re.match(t).hasMatch() ? t : QString();
}

QString iban(const QString &text) {
    QString t = text;
    t.remove(QRegularExpression(QStringLiteral("\\s")));
    t = t.toUpper();
    static const QRegularExpression re(QStringLiteral("^[A-Z]{2}\\d{2}[A-Z0-9]{11,30}$"));
    if (!re.match(t).hasMatch() || (t.startsWith(QLatin1String("IT")) && t.size() != 27))
        return {};
    const QString moved = t.mid(4) + t.left(4);
    int rest = 0;
    for (QChar c : moved) {
        const int v = c.isDigit() ? c.digitValue() : c.unicode() - 'A' + 10;
        rest = (v >= 10 ? rest * 100 + v : rest * 10 + v) % 97;
    }
    return rest == 1 ? t : QString();
}

QString noticeCode(const QString &text) {
    const QString t = digitsOnly(text);
    static const QRegularExpression re(QStringLiteral("^\\d{18}$"));
    if (!re.match(t).hasMatch() || !scan::noticeCheckOk(t))
        return {};
    return t;
}

bool fiscalCodeOk(const QString &code) {
    static const QRegularExpression re(
        QStringLiteral("^[A-Z]{6}[0-9LMNPQRSTUV]{2}[A-Z]"
                       "[0-9LMNPQRSTUV]{2}[A-Z][0-9LMNPQRSTUV]{3}[A-Z]$"));
    const QString c = code.toUpper();
    if (!re.match(c).hasMatch())
        return false;
    static const int odd[36] = {1,  0, 5, 7,  9,  13, 15, 17, 19, 21, 1,  0,
                                5,  7, 9, 13, 15, 17, 19, 21, 2,  4,  18, 20,
                                11, 3, 6, 8,  12, 14, 16, 10, 22, 25, 24, 23};
    int sum = 0;
    for (int i = 0; i < 15; ++i) {
        const QChar ch = c.at(i);
        const int k = ch.isDigit() ? ch.digitValue() : ch.unicode() - 'A' + 10;
        if (i % 2 == 0)
            sum += odd[k];
        else
            sum += ch.isDigit() ? ch.digitValue() : ch.unicode() - 'A';
    }
    return c.at(15).unicode() == 'A' + sum % 26;
}

bool vatNumberOk(const QString &number) {
    static const QRegularExpression re(QStringLiteral("^\\d{11}$"));
    if (!re.match(number).hasMatch())
        return false;
    int sum = 0;
    for (int i = 0; i < 10; ++i) {
        int d = number.at(i).digitValue();
        if (i % 2 == 1) {
            d *= 2;
            if (d > 9)
                d -= 9;
        }
        sum += d;
    }
    return (10 - sum % 10) % 10 == number.at(10).digitValue();
}

} // namespace form

namespace {

// ---------------------------------------------------------------------------------------------
// Lines and cells of a page

struct Token {
    QString text, key; // as read; folded for labels
    QRectF box;
};

struct Cell {
    QList<Token> tokens;
    QRectF box;
};

struct Line {
    QList<Cell> cells;
    QRectF box;
    double height = 0;
};

struct PageLines {
    int number = 0;
    QString how;
    QList<Line> lines;
};

QRectF unite(const QList<Token> &tokens, qsizetype from, qsizetype to) {
    QRectF r;
    for (qsizetype i = from; i < to; ++i)
        r = r.isNull() ? tokens[i].box : r.united(tokens[i].box);
    return r;
}

// Words side by side on one line belong together unless a gap wider than this many line heights
// parts them: the label and value columns of a table, the two columns of a page.
constexpr double kCellGap = 1.6;

PageLines linesOf(const Page &page) {
    PageLines out;
    out.number = page.number;
    out.how = page.source == Page::Source::Ocr ? QStringLiteral("ocr") : QStringLiteral("testo");
    QList<Word> words = page.words;
    std::sort(words.begin(), words.end(),
              [](const Word &a, const Word &b) { return a.box.center().y() < b.box.center().y(); });
    struct Rough {
        QList<Word> words;
        double centre = 0, height = 0;
    };
    QList<Rough> rough;
    for (const Word &w : words) {
        const double h = std::max(1.0, w.box.height());
        bool placed = false;
        for (qsizetype i = rough.size() - 1; i >= 0 && i >= rough.size() - 3; --i) {
            Rough &r = rough[i];
            if (std::abs(w.box.center().y() - r.centre) < 0.5 * std::max(h, r.height)) {
                r.words << w;
                r.centre = (r.centre * double(r.words.size() - 1) + w.box.center().y()) /
                           double(r.words.size());
                r.height = std::max(r.height, h);
                placed = true;
                break;
            }
        }
        if (!placed)
            rough << Rough{{w}, w.box.center().y(), h};
    }
    for (Rough &r : rough) {
        std::sort(r.words.begin(), r.words.end(),
                  [](const Word &a, const Word &b) { return a.box.left() < b.box.left(); });
        Line line;
        line.height = r.height;
        Cell cell;
        for (const Word &w : r.words) {
            if (!cell.tokens.isEmpty() && w.box.left() - cell.box.right() > kCellGap * r.height) {
                line.cells << cell;
                cell = Cell();
            }
            cell.tokens << Token{w.text, folded(w.text), w.box};
            cell.box = cell.box.isNull() ? w.box : cell.box.united(w.box);
        }
        if (!cell.tokens.isEmpty())
            line.cells << cell;
        for (const Cell &c : line.cells)
            line.box = line.box.isNull() ? c.box : line.box.united(c.box);
        out.lines << line;
    }
    std::sort(out.lines.begin(), out.lines.end(),
              [](const Line &a, const Line &b) { return a.box.top() < b.box.top(); });
    return out;
}

// ---------------------------------------------------------------------------------------------
// Labels

enum class Kind {
    None, // a decoy: a label of something else that must not be read as a shorter label
    AmountDue,
    AmountTotal,
    AmountBare,
    Credit,
    NotDue,
    DueDate,
    IssueDate,
    Number,
    Customer,
    Notice,
    Pod,
    Pdr,
    Contract,
    Supplier,
    Payer,
    PostalAccount,
    Iban,
    Reason,
    PaidOn, // a receipt's date of payment
    Stamp,  // a receipt's transaction code (CRO, TRN, IUR) or stamp number
    Office, // the post office or the payment provider that took the payment
};

struct Label {
    QStringList keys;
    Kind kind;
};

QList<Label> makeLabels() {
    const std::pair<const char *, Kind> rows[] = {
        {"totale da pagare", Kind::AmountDue},
        {"importo da pagare", Kind::AmountDue},
        {"totale importo da pagare", Kind::AmountDue},
        {"da pagare", Kind::AmountDue},
        {"importo dovuto", Kind::AmountDue},
        {"totale dovuto", Kind::AmountDue},
        {"importo da versare", Kind::AmountDue},
        {"totale da versare", Kind::AmountDue},
        {"netto a pagare", Kind::AmountDue},
        {"importo rata", Kind::AmountDue},
        {"premio da pagare", Kind::AmountDue},
        {"di euro", Kind::AmountDue}, // a postal slip
        {"totale bolletta", Kind::AmountTotal},
        {"totale fattura", Kind::AmountTotal},
        {"totale documento", Kind::AmountTotal},
        {"totale avviso", Kind::AmountTotal},
        {"importo totale", Kind::AmountTotal},
        {"importo", Kind::AmountTotal},
        {"totale", Kind::AmountBare},
        {"saldo a credito", Kind::Credit},
        {"importo a credito", Kind::Credit},
        {"totale a credito", Kind::Credit},
        {"credito a vostro favore", Kind::Credit},
        {"a credito", Kind::Credit},
        {"non dovuto", Kind::NotDue},
        {"nulla da pagare", Kind::NotDue},
        {"nessun importo da pagare", Kind::NotDue},
        {"da pagare entro il", Kind::DueDate},
        {"da pagare entro", Kind::DueDate},
        {"pagare entro il", Kind::DueDate},
        {"pagamento entro il", Kind::DueDate},
        {"da versare entro il", Kind::DueDate},
        {"entro il", Kind::DueDate},
        {"scadenza", Kind::DueDate},
        {"data scadenza", Kind::DueDate},
        {"data di scadenza", Kind::DueDate},
        {"scadenza pagamento", Kind::DueDate},
        {"scade il", Kind::DueDate},
        {"emessa il", Kind::IssueDate},
        {"emesso il", Kind::IssueDate},
        {"data emissione", Kind::IssueDate},
        {"data di emissione", Kind::IssueDate},
        {"data fattura", Kind::IssueDate},
        {"data documento", Kind::IssueDate},
        {"data bolletta", Kind::IssueDate},
        {"data avviso", Kind::IssueDate},
        {"fattura n", Kind::Number},
        {"fattura numero", Kind::Number},
        {"fattura nr", Kind::Number},
        {"numero fattura", Kind::Number},
        {"n fattura", Kind::Number},
        {"bolletta n", Kind::Number},
        {"numero bolletta", Kind::Number},
        {"numero documento", Kind::Number},
        {"documento n", Kind::Number},
        {"n documento", Kind::Number},
        {"avviso n", Kind::Number},
        {"avviso di pagamento n", Kind::Number},
        {"codice cliente", Kind::Customer},
        {"cod cliente", Kind::Customer},
        {"numero cliente", Kind::Customer},
        {"n cliente", Kind::Customer},
        {"codice utente", Kind::Customer},
        {"codice utenza", Kind::Customer},
        {"codice avviso", Kind::Notice},
        {"numero avviso", Kind::Notice},
        {"n avviso", Kind::Notice},
        {"codice pod", Kind::Pod},
        {"pod", Kind::Pod},
        {"codice pdr", Kind::Pdr},
        {"pdr", Kind::Pdr},
        {"punto di riconsegna", Kind::Pdr},
        {"codice contratto", Kind::Contract},
        {"numero contratto", Kind::Contract},
        {"n contratto", Kind::Contract},
        {"contratto n", Kind::Contract},
        {"numero polizza", Kind::Contract},
        {"polizza n", Kind::Contract},
        {"ente creditore", Kind::Supplier},
        {"beneficiario", Kind::Supplier},
        {"fornitore", Kind::Supplier},
        {"intestato a", Kind::Supplier},
        {"titolare del contratto", Kind::Payer},
        {"intestatario del contratto", Kind::Payer},
        {"intestatario della fornitura", Kind::Payer},
        {"intestatario", Kind::Payer},
        {"cliente", Kind::Payer},
        {"destinatario", Kind::Payer},
        {"debitore", Kind::Payer},
        {"contraente", Kind::Payer},
        {"soggetto pagatore", Kind::Payer},
        {"condomino", Kind::Payer},
        {"eseguito da", Kind::Payer},
        {"c/c postale n", Kind::PostalAccount},
        {"c/c n", Kind::PostalAccount},
        {"conto corrente postale n", Kind::PostalAccount},
        {"conto corrente postale", Kind::PostalAccount},
        {"sul c/c n", Kind::PostalAccount},
        {"iban", Kind::Iban},
        {"causale", Kind::Reason},
        {"data pagamento", Kind::PaidOn},
        {"data del pagamento", Kind::PaidOn},
        {"pagato il", Kind::PaidOn},
        {"data operazione", Kind::PaidOn},
        {"data esecuzione", Kind::PaidOn},
        {"eseguito il", Kind::PaidOn},
        {"cro", Kind::Stamp},
        {"trn", Kind::Stamp},
        {"iur", Kind::Stamp},
        {"codice identificativo", Kind::Stamp},
        {"id transazione", Kind::Stamp},
        {"numero operazione", Kind::Stamp},
        {"prestatore del servizio di pagamento", Kind::Office},
        {"psp", Kind::Office},
        {"pagato presso", Kind::Office},
        {"oggetto del pagamento", Kind::Reason},
        // Amounts and dates of other things, longer than the labels above they begin with.
        {"totale imponibile", Kind::None},
        {"totale iva", Kind::None},
        {"totale consumi", Kind::None},
        {"totale servizi", Kind::None},
        {"totale spesa", Kind::None},
        {"totale pagato", Kind::None},
        {"importo pagato", Kind::None},
        {"importo imponibile", Kind::None},
        {"importo iva", Kind::None},
        {"saldo precedente", Kind::None},
        {"scadenza contratto", Kind::None},
        {"scadenza offerta", Kind::None},
        {"scadenza polizza", Kind::None},
        {"data scadenza contratto", Kind::None},
        {"cliente dal", Kind::None},
        {"servizio clienti", Kind::None},
        {"area clienti", Kind::None},
        {"codice fiscale cliente", Kind::None},
    };
    QList<Label> out;
    for (const auto &[text, kind] : rows)
        out << Label{QString::fromUtf8(text).split(u' '), kind};
    std::stable_sort(out.begin(), out.end(),
                     [](const Label &a, const Label &b) { return a.keys.size() > b.keys.size(); });
    return out;
}

const QList<Label> &labels() {
    static const QList<Label> l = makeLabels();
    return l;
}

// Words that may stand between a label and its value.
bool isFiller(const QString &key) {
    static const QStringList fillers = {QString(),
                                        QStringLiteral("n"),
                                        QStringLiteral("nr"),
                                        QStringLiteral("no"),
                                        QStringLiteral("numero"),
                                        QStringLiteral("il"),
                                        QStringLiteral("al"),
                                        QStringLiteral("entro"),
                                        QStringLiteral("di"),
                                        QStringLiteral("eur"),
                                        QStringLiteral("euro"),
                                        QStringLiteral("€"),
                                        QStringLiteral("in"),
                                        QStringLiteral("€uro")};
    return fillers.contains(key);
}

struct Found {
    Kind kind;
    int page;
    qsizetype line, cell, first, last; // the label's tokens: [first, last)
};

// The labels of a cell, longest first at each place, none overlapping.
void labelsOfCell(const Cell &cell, int page, qsizetype line, qsizetype c, QList<Found> &out) {
    const QList<Token> &t = cell.tokens;
    for (qsizetype i = 0; i < t.size();) {
        qsizetype matched = 0;
        Kind kind = Kind::None;
        for (const Label &l : labels()) {
            if (i + l.keys.size() > t.size())
                continue;
            bool all = true;
            for (qsizetype k = 0; k < l.keys.size() && all; ++k)
                all = t[i + k].key == l.keys[k];
            if (all) {
                matched = l.keys.size();
                kind = l.kind;
                break;
            }
        }
        if (!matched) {
            ++i;
            continue;
        }
        out << Found{kind, page, line, c, i, i + matched};
        i += matched;
    }
}

// ---------------------------------------------------------------------------------------------
// Values next to a label

struct Candidate {
    QString value;
    ValueSource source;
};

using FormFn = QString (*)(const QString &);

// The longest run of tokens from `from` (at most `most`) that is of the form.
std::optional<Candidate> formAt(const QList<Token> &t, qsizetype from, int most, FormFn fn,
                                const PageLines &page) {
    for (qsizetype n = std::min<qsizetype>(most, t.size() - from); n >= 1; --n) {
        QStringList parts;
        for (qsizetype k = 0; k < n; ++k)
            parts << t[from + k].text;
        const QString joined = parts.join(u' ');
        const QString v = fn(joined);
        if (v.isEmpty())
            continue;
        // A quantity, not money: the word after the number is a unit.
        if (fn == &form::amount && from + n < t.size() && isUnit(t[from + n].text))
            return std::nullopt;
        return Candidate{v, ValueSource{page.number, page.how, joined, unite(t, from, from + n)}};
    }
    return std::nullopt;
}

// The value right of the label in its cell (past filler words), else at the start of the next
// cell of the line when that cell holds no label of its own, else in the cell under the label.
std::optional<Candidate> valueNear(const PageLines &page, const Found &f, FormFn fn, int most,
                                   const QList<Found> &all) {
    const Line &line = page.lines[f.line];
    const QList<Token> &t = line.cells[f.cell].tokens;
    qsizetype i = f.last;
    while (i < t.size() && isFiller(t[i].key) && !fn(t[i].text).size())
        ++i;
    if (i < t.size())
        return formAt(t, i, most, fn, page);
    auto labelled = [&](qsizetype lineIndex, qsizetype cellIndex) {
        for (const Found &o : all)
            if (o.page == f.page && o.line == lineIndex && o.cell == cellIndex)
                return true;
        return false;
    };
    if (f.cell + 1 < line.cells.size() && !labelled(f.line, f.cell + 1)) {
        const QList<Token> &n = line.cells[f.cell + 1].tokens;
        qsizetype j = 0;
        while (j < n.size() && isFiller(n[j].key) && !fn(n[j].text).size())
            ++j;
        if (j < n.size())
            return formAt(n, j, most, fn, page);
        return std::nullopt;
    }
    // Under the label: the first line below that has a cell across the label's place.
    const QRectF label = unite(t, f.first, f.last);
    for (qsizetype l = f.line + 1; l < page.lines.size(); ++l) {
        const Line &below = page.lines[l];
        if (below.box.top() - line.box.bottom() > 2.5 * line.height)
            break;
        for (qsizetype c = 0; c < below.cells.size(); ++c) {
            const Cell &cell = below.cells[c];
            if (cell.box.right() < label.left() || cell.box.left() > label.right())
                continue;
            if (labelled(l, c))
                return std::nullopt;
            return formAt(cell.tokens, 0, most, fn, page);
        }
    }
    return std::nullopt;
}

// A name: words of letters (with apostrophes, dots and hyphens), up to the end of the cell.
QString nameForm(const QString &text) {
    static const QRegularExpression re(
        QStringLiteral("^[\\p{Lu}][\\p{L}'’.\\-&]*(?:\\s+[\\p{L}'’.\\-&]+){0,7}$"));
    const QString t = text.simplified();
    return re.match(t).hasMatch() && t.size() >= 3 ? t : QString();
}

// A code: letters, digits and separators, with at least one digit, not a date or an amount.
QString codeForm(const QString &text) {
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9/\\-_.]{1,29}$"));
    static const QRegularExpression digit(QStringLiteral("\\d"));
    const QString t = text.trimmed();
    if (!re.match(t).hasMatch() || !digit.match(t).hasMatch() || !form::date(t).isEmpty() ||
        !form::amount(t).isEmpty())
        return {};
    return t;
}

QString postalAccount(const QString &text) {
    const QString t = digitsOnly(text);
    static const QRegularExpression re(QStringLiteral("^\\d{6,12}$"));
    return re.match(t).hasMatch() ? t : QString();
}

QString reasonForm(const QString &text) {
    const QString t = text.simplified();
    return t.size() >= 3 ? t : QString();
}

// ---------------------------------------------------------------------------------------------
// Agreement: one value per field, or none

struct Votes {
    QList<Candidate> candidates;
    void add(const std::optional<Candidate> &c) {
        if (c)
            candidates << *c;
    }
    bool agree() const {
        for (const Candidate &c : candidates)
            if (c.value.compare(candidates.first().value, Qt::CaseInsensitive) != 0)
                return false;
        return true;
    }
};

QString pageText(const Document &d) {
    QStringList words;
    for (const Page &p : d.pages)
        for (const Word &w : p.words)
            words << w.text;
    return words.join(u' ');
}

// A supplier's name without a label: the highest text on the first page that names a firm or
// a body (a company form, a municipality, a school, a condominium).
std::optional<Candidate> supplierByForm(const PageLines &page) {
    static const QRegularExpression re(
        QStringLiteral(
            "(?:^|\\s)(?:s\\.?\\s?p\\.?\\s?a\\.?|s\\.?\\s?r\\.?\\s?l\\.?|s\\.?n\\.?c\\.?|"
            "s\\.?a\\.?s\\.?|soc\\.?\\s+coop\\.?)(?:$|\\s|,)|^(?:comune\\s+di|"
            "condominio|istituto|scuola|consorzio|azienda|unione\\s+dei\\s+comuni|"
            "provincia\\s+di|regione)\\s"),
        QRegularExpression::CaseInsensitiveOption);
    for (const Line &line : page.lines)
        for (const Cell &cell : line.cells) {
            QStringList parts;
            for (const Token &t : cell.tokens)
                parts << t.text;
            const QString text = parts.join(u' ').simplified();
            if (re.match(text).hasMatch() && text.size() <= 60)
                return Candidate{text, ValueSource{page.number, page.how, text, cell.box}};
        }
    return std::nullopt;
}

// Any run of words on a page of the form (POD, IBAN): such forms are never anything else.
void formAnywhere(const PageLines &page, FormFn fn, int most, Votes &votes) {
    for (const Line &line : page.lines)
        for (const Cell &cell : line.cells)
            for (qsizetype i = 0; i < cell.tokens.size(); ++i)
                if (auto c = formAt(cell.tokens, i, most, fn, page)) {
                    votes.add(c);
                    break;
                }
}

// The stamp of a post office on a receipt: a cell beginning "Ufficio postale", with the date of
// the stamp in the line under it, when there is one.
std::optional<std::pair<Candidate, std::optional<Candidate>>>
postOffice(const QList<PageLines> &pages) {
    static const QRegularExpression re(
        QStringLiteral("^(?:ufficio\\s+postale|poste\\s+italiane)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    for (const PageLines &page : pages)
        for (qsizetype l = 0; l < page.lines.size(); ++l)
            for (const Cell &cell : page.lines[l].cells) {
                QStringList parts;
                for (const Token &t : cell.tokens)
                    parts << t.text;
                const QString text = parts.join(u' ').simplified();
                if (!re.match(text).hasMatch() || text.size() > 60)
                    continue;
                Candidate office{text, ValueSource{page.number, page.how, text, cell.box}};
                std::optional<Candidate> date;
                if (l + 1 < page.lines.size())
                    for (const Cell &below : page.lines[l + 1].cells)
                        if (below.box.right() >= cell.box.left() &&
                            below.box.left() <= cell.box.right())
                            if (auto d = formAt(below.tokens, 0, 3, &form::date, page)) {
                                date = d;
                                break;
                            }
                return std::make_pair(office, date);
            }
    return std::nullopt;
}

// ---------------------------------------------------------------------------------------------
// Instalments: a notice that asks its amount in several payments prints a row for each, "Rata 1
// ... scadenza 16/04/2027 ... € 120,00", or a table under a heading naming the instalment, its
// due date and its amount; often a row for paying all at once beside them ("unica soluzione").

struct Row {
    int number = 0; // 0 for the single payment
    int of = 0;     // "Rata 1 di 3": 3; 0 when the row does not say
    QList<Candidate> dues, amounts;
};

int ordinalOf(const QString &key) {
    static const QStringList words = {
        QStringLiteral("prima"),   QStringLiteral("seconda"),    QStringLiteral("terza"),
        QStringLiteral("quarta"),  QStringLiteral("quinta"),     QStringLiteral("sesta"),
        QStringLiteral("settima"), QStringLiteral("ottava"),     QStringLiteral("nona"),
        QStringLiteral("decima"),  QStringLiteral("undicesima"), QStringLiteral("dodicesima")};
    return int(words.indexOf(key)) + 1;
}

// "1", "1ª", "1a", "1°" (the degree sign is folded away): the instalment's number, else 0.
int numberOf(const QString &key, int *of = nullptr) {
    static const QRegularExpression re(QStringLiteral("^(\\d{1,2})(?:ª|a)?(?:/(\\d{1,2}))?$"));
    const auto m = re.match(key);
    if (!m.hasMatch())
        return 0;
    if (of && !m.captured(2).isEmpty())
        *of = m.captured(2).toInt();
    return m.captured(1).toInt();
}

bool isInstalmentWord(const QString &key) {
    return key == QLatin1String("rata") || key == QLatin1String("rate");
}

// How many tokens at the start of the line name the single payment, 0 when none do.
qsizetype singleMarker(const QList<Token> &t) {
    static const QList<QStringList> markers = {
        {QStringLiteral("unica"), QStringLiteral("soluzione")},
        {QStringLiteral("in"), QStringLiteral("unica"), QStringLiteral("soluzione")},
        {QStringLiteral("in"), QStringLiteral("un'unica"), QStringLiteral("soluzione")},
        {QStringLiteral("in"), QStringLiteral("un’unica"), QStringLiteral("soluzione")},
        {QStringLiteral("soluzione"), QStringLiteral("unica")},
        {QStringLiteral("rata"), QStringLiteral("unica")},
        {QStringLiteral("unica"), QStringLiteral("rata")},
        {QStringLiteral("pagamento"), QStringLiteral("unico")},
        {QStringLiteral("versamento"), QStringLiteral("unico")},
    };
    // At the line's start, or after a word or two ("Pagamento in unica soluzione").
    for (qsizetype at = 0; at < 3; ++at)
        for (const QStringList &m : markers) {
            if (t.size() < at + m.size())
                continue;
            bool all = true;
            for (qsizetype k = 0; k < m.size() && all; ++k)
                all = t[at + k].key == m[k];
            if (all)
                return at + m.size();
        }
    return 0;
}

// The instalment a line begins with: its number, and how many tokens name it (0: none).
// "Rata 1", "Rata n. 1", "1ª rata", "Prima rata"; in a table of instalments a bare "1" or "1ª".
qsizetype instalmentMarker(const QList<Token> &t, bool inTable, int &number, int &of) {
    number = 0;
    if (t.isEmpty())
        return 0;
    const auto key = [&](qsizetype i) { return i < t.size() ? t[i].key : QString(); };
    if (key(0) == QLatin1String("rata")) {
        qsizetype i = 1;
        if (isFiller(key(i)) && !key(i).isEmpty() && !numberOf(key(i)))
            ++i;
        if ((number = numberOf(key(i), &of)))
            return i + 1;
        return 0;
    }
    // "3 rate da € 120,00" tells how many, not which: only "rata" follows a number.
    if (key(1) == QLatin1String("rata") &&
        ((number = numberOf(key(0), &of)) || (number = ordinalOf(key(0)))))
        return 2;
    if (inTable && (number = numberOf(key(0), &of)))
        return 1;
    number = 0;
    return 0;
}

// The dates and amounts of a row, past its marker.
void valuesOfRow(const QList<Token> &t, qsizetype from, const PageLines &page, Row &row) {
    static const QRegularExpression dash(QStringLiteral("^[-–—]$"));
    for (qsizetype i = from; i < t.size();) {
        // "Rata 1 - 16/04/2027 - € 120,00": a dash between the values parts them, it is no sign.
        if (dash.match(t[i].text).hasMatch()) {
            ++i;
            continue;
        }
        if (const auto d = formAt(t, i, 3, &form::date, page)) {
            row.dues << *d;
            i += d->source.text.count(u' ') + 1;
            continue;
        }
        if (const auto a = formAt(t, i, 4, &form::amount, page)) {
            row.amounts << *a;
            i += a->source.text.count(u' ') + 1;
            continue;
        }
        ++i;
    }
}

bool oneValue(const QList<Candidate> &c) {
    for (const Candidate &x : c)
        if (x.value != c.first().value)
            return false;
    return !c.isEmpty();
}

// A row's words, all cells of the line in order.
QList<Token> tokensOf(const Line &line) {
    QList<Token> t;
    for (const Cell &c : line.cells)
        t += c.tokens;
    return t;
}

// A heading of a table of instalments: a cell naming the instalment and one naming its due date
// or amount, and no values.
bool isInstalmentHeading(const Line &line) {
    bool instalment = false, other = false;
    for (const Cell &c : line.cells)
        for (const Token &t : c.tokens) {
            instalment = instalment || isInstalmentWord(t.key);
            other = other || t.key == QLatin1String("scadenza") ||
                    t.key == QLatin1String("importo") || t.key == QLatin1String("entro");
            if (!form::date(t.text).isEmpty() || !form::amount(t.text).isEmpty())
                return false;
        }
    return instalment && other;
}

enum class InstalmentPlan { None, Instalments, Unsettled };

// The instalments of the pages, or why they do not settle: every row needs one due date and one
// amount; rows repeated (a notice's tear-off slips) count once; their numbers follow each other,
// their due dates come one after the other, and a count they give ("di 3") is the same for all.
InstalmentPlan readInstalments(const QList<PageLines> &pages, QList<Instalment> &out,
                               std::optional<Row> &single, bool &singleSettled) {
    QList<Row> rows, singles;
    QList<int> headings; // the numbers of instalments named on lines without values
    for (const PageLines &page : pages) {
        bool inTable = false;
        for (const Line &line : page.lines) {
            const QList<Token> t = tokensOf(line);
            if (isInstalmentHeading(line)) {
                inTable = true;
                continue;
            }
            Row row;
            qsizetype marker = singleMarker(t);
            if (!marker)
                marker = instalmentMarker(t, inTable, row.number, row.of);
            if (!marker) {
                inTable = false;
                continue;
            }
            if (row.number && marker + 1 < t.size() && t[marker].key == QLatin1String("di"))
                if (const int of = numberOf(t[marker + 1].key)) {
                    row.of = of;
                    marker += 2;
                }
            valuesOfRow(t, marker, page, row);
            // A line naming an instalment without its due date and amount is a heading of its
            // own (a slip's "Rata 1 di 3", its values on lines of their own), or a mention of
            // one: no row, but headings of several instalments say the page asks several.
            if (row.dues.isEmpty() || row.amounts.isEmpty()) {
                if (row.number && row.dues.isEmpty() && row.amounts.isEmpty() &&
                    !headings.contains(row.number))
                    headings << row.number;
                continue;
            }
            (row.number ? rows : singles) << row;
        }
    }
    singleSettled = !singles.isEmpty();
    for (const Row &s : singles)
        singleSettled = singleSettled && oneValue(s.dues) && oneValue(s.amounts) &&
                        s.dues.first().value == singles.first().dues.first().value &&
                        s.amounts.first().value == singles.first().amounts.first().value;
    if (!singles.isEmpty())
        single = singles.first();

    // The same row printed twice is one instalment; the same number with other values is not.
    QList<Row> distinct;
    bool unsettled = false;
    for (const Row &r : rows) {
        if (!oneValue(r.dues) || !oneValue(r.amounts))
            unsettled = true;
        bool seen = false;
        for (const Row &d : distinct)
            if (d.number == r.number) {
                seen = true;
                unsettled = unsettled || d.dues.first().value != r.dues.first().value ||
                            d.amounts.first().value != r.amounts.first().value;
            }
        if (!seen)
            distinct << r;
    }
    if (distinct.size() < 2)
        return unsettled || headings.size() > 1 ? InstalmentPlan::Unsettled : InstalmentPlan::None;
    std::sort(distinct.begin(), distinct.end(),
              [](const Row &a, const Row &b) { return a.number < b.number; });
    int of = 0;
    for (qsizetype i = 0; i < distinct.size(); ++i) {
        const Row &r = distinct[i];
        if (i > 0) {
            const Row &before = distinct[i - 1];
            const QDate a =
                QDate::fromString(before.dues.first().value, QStringLiteral("dd/MM/yyyy"));
            const QDate b = QDate::fromString(r.dues.first().value, QStringLiteral("dd/MM/yyyy"));
            unsettled = unsettled || r.number != before.number + 1 || !(a < b);
        }
        if (r.of) {
            unsettled = unsettled || (of && of != r.of);
            of = r.of;
        }
    }
    if (of &&
        (of < distinct.last().number || (distinct.first().number == 1 && of != distinct.size())))
        unsettled = true;
    if (unsettled)
        return InstalmentPlan::Unsettled;
    if (!of && distinct.first().number == 1)
        of = distinct.last().number;
    for (const Row &r : distinct)
        out << Instalment{r.number,
                          of,
                          r.dues.first().value,
                          r.amounts.first().value,
                          r.dues.first().source,
                          r.amounts.first().source};
    return InstalmentPlan::Instalments;
}

} // namespace

BillFields readFields(const Document &document) {
    BillFields out;
    QList<PageLines> pages;
    QList<Found> found;
    for (const Page &p : document.pages) {
        pages << linesOf(p);
        const PageLines &pl = pages.last();
        for (qsizetype l = 0; l < pl.lines.size(); ++l)
            for (qsizetype c = 0; c < pl.lines[l].cells.size(); ++c)
                labelsOfCell(pl.lines[l].cells[c], pl.number, l, c, found);
    }
    auto pageOf = [&](const Found &f) -> const PageLines & {
        for (const PageLines &p : pages)
            if (p.number == f.page)
                return p;
        return pages.first();
    };

    QHash<int, Votes> votes; // by Kind
    for (const Found &f : found) {
        const PageLines &page = pageOf(f);
        Votes &v = votes[int(f.kind)];
        switch (f.kind) {
        case Kind::AmountDue:
        case Kind::AmountTotal:
        case Kind::AmountBare:
        case Kind::Credit:
            v.add(valueNear(page, f, &form::amount, 4, found));
            break;
        case Kind::NotDue: {
            const QList<Token> &t = page.lines[f.line].cells[f.cell].tokens;
            QStringList words;
            for (qsizetype i = f.first; i < f.last; ++i)
                words << t[i].text;
            v.add(Candidate{
                QStringLiteral("0,00"),
                ValueSource{page.number, page.how, words.join(u' '), unite(t, f.first, f.last)}});
            break;
        }
        case Kind::DueDate:
        case Kind::IssueDate:
            v.add(valueNear(page, f, &form::date, 3, found));
            break;
        case Kind::Number:
        case Kind::Customer:
        case Kind::Contract: {
            const auto c = valueNear(page, f, &codeForm, 1, found);
            v.add(c);
            // "Fattura n. 123 del 05/12/2026": the issue date follows the number.
            if (c && f.kind == Kind::Number) {
                const QList<Token> &t = page.lines[f.line].cells[f.cell].tokens;
                for (qsizetype i = f.last; i + 1 < t.size(); ++i)
                    if (t[i].text == c->value && t[i + 1].key == QLatin1String("del")) {
                        votes[int(Kind::IssueDate)].add(formAt(t, i + 2, 3, &form::date, page));
                        break;
                    }
            }
            break;
        }
        case Kind::Notice:
            v.add(valueNear(page, f, &form::noticeCode, 6, found));
            break;
        case Kind::Pod:
            v.add(valueNear(page, f, &form::pod, 4, found));
            break;
        case Kind::Pdr:
            v.add(valueNear(page, f, &form::pdr, 4, found));
            break;
        case Kind::Supplier:
        case Kind::Payer:
            v.add(valueNear(page, f, &nameForm, 8, found));
            break;
        case Kind::PostalAccount:
            v.add(valueNear(page, f, &postalAccount, 3, found));
            break;
        case Kind::Iban:
            v.add(valueNear(page, f, &form::iban, 8, found));
            break;
        case Kind::Reason:
            v.add(valueNear(page, f, &reasonForm, 12, found));
            break;
        case Kind::PaidOn:
            v.add(valueNear(page, f, &form::date, 3, found));
            break;
        case Kind::Stamp:
            v.add(valueNear(page, f, &codeForm, 1, found));
            break;
        case Kind::Office:
            v.add(valueNear(page, f, &nameForm, 8, found));
            break;
        case Kind::None:
            break;
        }
    }
    for (const PageLines &p : pages) {
        formAnywhere(p, &form::pod, 4, votes[int(Kind::Pod)]);
        formAnywhere(p, &form::iban, 8, votes[int(Kind::Iban)]);
    }

    auto set = [&](Field field, const Candidate &c) {
        out.card[field] = text::leftPart(c.value, fieldSpec(field).capacity);
        out.sources.insert(int(field), c.source);
    };
    // One value for the field from the votes of the kinds, the first kind with any vote
    // deciding; two different values there leave the field empty.
    auto decide = [&](Field field, std::initializer_list<Kind> kinds) -> bool {
        for (Kind k : kinds) {
            const Votes &v = votes.value(int(k));
            if (v.candidates.isEmpty())
                continue;
            if (!v.agree()) {
                out.disagreeing << field;
                return false;
            }
            set(field, v.candidates.first());
            return true;
        }
        return false;
    };

    // The amount: a credit or a bill with nothing to pay gives 0,00 and says so.
    const Votes &credit = votes.value(int(Kind::Credit));
    const Votes &notDue = votes.value(int(Kind::NotDue));
    if (!credit.candidates.isEmpty() && credit.agree()) {
        Candidate c = credit.candidates.first();
        QString shown = c.value;
        shown.remove(u'-');
        c.value = QStringLiteral("0,00");
        set(Field::Importo, c);
        out.card[Field::Note] = QStringLiteral("Bolletta a credito di %1 euro").arg(shown);
        out.credit = true;
    } else if (!notDue.candidates.isEmpty() &&
               votes.value(int(Kind::AmountDue)).candidates.isEmpty()) {
        set(Field::Importo, notDue.candidates.first());
        out.card[Field::Note] = QStringLiteral("Non dovuto: nulla da pagare");
        out.credit = true;
    } else if (decide(Field::Importo, {Kind::AmountDue, Kind::AmountTotal, Kind::AmountBare})) {
        if (out.card[Field::Importo].startsWith(u'-')) {
            const QString shown = out.card[Field::Importo].mid(1);
            out.card[Field::Importo] = QStringLiteral("0,00");
            out.card[Field::Note] = QStringLiteral("Bolletta a credito di %1 euro").arg(shown);
            out.credit = true;
        }
    }
    decide(Field::DataSca, {Kind::DueDate});
    decide(Field::DataFat, {Kind::IssueDate});
    decide(Field::Fattura, {Kind::Number});
    decide(Field::CodContratto, {Kind::Contract});
    decide(Field::Causale, {Kind::Reason});
    decide(Field::DataPag, {Kind::PaidOn});
    decide(Field::Timbro, {Kind::Stamp});
    if (!decide(Field::Ufficio, {Kind::Office}))
        if (const auto o = postOffice(pages)) {
            // A post office's stamp: its name, and the date printed under it is the payment's.
            set(Field::Ufficio, o->first);
            if (out.card[Field::DataPag].isEmpty() && o->second)
                set(Field::DataPag, *o->second);
        }
    if (!decide(Field::CodPod, {Kind::Pod}))
        decide(Field::CodPod, {Kind::Pdr});
    decide(Field::Esecutore, {Kind::Payer});
    if (!decide(Field::Intestatario, {Kind::Supplier}) && !pages.isEmpty() &&
        !out.disagreeing.contains(Field::Intestatario))
        if (const auto s = supplierByForm(pages.first()))
            set(Field::Intestatario, *s);

    // A pagoPA notice: its notice code is the customer code, paid through pagoPA.
    const QString all = pageText(document);
    if (decide(Field::CodCliente, {Kind::Notice})) {
        out.card[Field::Conto] = QString::fromLatin1(scan::kPagoPaAccount);
        out.sources.insert(int(Field::Conto), out.sources.value(int(Field::CodCliente)));
    } else {
        decide(Field::CodCliente, {Kind::Customer});
        if (!decide(Field::Conto, {Kind::Iban}) && !decide(Field::Conto, {Kind::PostalAccount})) {
            // The way of payment, in the words the invoice import uses.
            static const std::pair<const char *, const char *> ways[] = {
                {"domiciliazion|addebito\\s+(?:diretto|sul\\s+conto|in\\s+conto)|\\bsdd\\b",
                 "domiciliazione bancaria"},
                {"bollettino\\s+(?:postale|di\\s+c/c)", "bollettino di c/c postale"},
            };
            for (const auto &[pattern, way] : ways) {
                const QRegularExpression re(QString::fromUtf8(pattern),
                                            QRegularExpression::CaseInsensitiveOption);
                if (const auto m = re.match(all); m.hasMatch()) {
                    out.card[Field::Conto] = QString::fromUtf8(way);
                    out.sources.insert(int(Field::Conto), ValueSource{document.pages.first().number,
                                                                      pages.first().how,
                                                                      m.captured(0),
                                                                      {}});
                    break;
                }
            }
        }
    }
    // Without a reason of its own the card says what it pays, as the invoice import does.
    if (out.card[Field::Causale].isEmpty() && !out.card[Field::Fattura].isEmpty() &&
        !out.card[Field::DataFat].isEmpty()) {
        out.card[Field::Causale] = QStringLiteral("Fattura %1 del %2")
                                       .arg(out.card[Field::Fattura], out.card[Field::DataFat]);
        out.sources.insert(int(Field::Causale), out.sources.value(int(Field::Fattura)));
    }
    // A notice in instalments: each is a payment of its own; rows that do not settle leave the
    // amount and the due date to the user. A single payment offered instead of instalments is
    // the card's only when the page offers no instalments.
    std::optional<Row> single;
    bool singleSettled = false;
    auto clear = [&](Field f) {
        out.card[f].clear();
        out.sources.remove(int(f));
        if (!out.disagreeing.contains(f))
            out.disagreeing << f;
    };
    switch (readInstalments(pages, out.instalments, single, singleSettled)) {
    case InstalmentPlan::Unsettled:
        clear(Field::Importo);
        clear(Field::DataSca);
        break;
    case InstalmentPlan::Instalments:
        // Each payment has its own amount and due date; what the labels found is none of them.
        for (const Field f : {Field::Importo, Field::DataSca}) {
            out.card[f].clear();
            out.sources.remove(int(f));
            out.disagreeing.removeAll(f);
        }
        if (single && singleSettled)
            out.single = Instalment{0,
                                    0,
                                    single->dues.first().value,
                                    single->amounts.first().value,
                                    single->dues.first().source,
                                    single->amounts.first().source};
        break;
    case InstalmentPlan::None:
        if (single && !out.credit) {
            const std::pair<Field, const Candidate *> values[] = {
                {Field::Importo, &single->amounts.first()},
                {Field::DataSca, &single->dues.first()}};
            for (const auto &[f, c] : values) {
                if (!singleSettled || (!out.card[f].isEmpty() && out.card[f] != c->value))
                    clear(f);
                else if (!out.disagreeing.contains(f))
                    set(f, *c);
            }
        }
        break;
    }
    out.tipoFromWords = einvoice::tipoFromWords(all);
    out.card[Field::Preavviso] = QStringLiteral("0");
    out.card[Field::Pagato] = kPaidNo;
    return out;
}

} // namespace reading
