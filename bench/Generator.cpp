/*
 * Builds made-up bill cards in two ways: random-looking ones numbered by index, and the regular
 * bills of one household over some months. For the first, card seeds a small generator with the
 * index and draws table rows, codes, dates and amounts from it in a fixed sequence, while write
 * encodes cards 1 to n in blocks and puts the file in place only when all of it is written. For
 * the second, household walks the months over a fixed table of bills, sorts the result by due date
 * and then spoils one amount. Neither reads the clock: the caller passes today, on which the dates
 * and the paid state depend.
 */
#include "Generator.h"

#include "archive/Archive.h"
#include "archive/DateText.h"

#include <QFile>
#include <QSaveFile>
#include <algorithm>
#include <array>
#include <vector>

namespace {

// splitmix64: small, fast, and the same on every machine.
class Rng
{
public:
    // The seed is multiplied by a large odd constant and offset, so small neighbouring indexes,
    // zero included, start from states far apart in value.
    explicit Rng(quint64 seed) : m_state(seed * 0x9E3779B97F4A7C15ull + 0x1234567ull) {}
    quint64 next()
    {
        // The state moves by a fixed step on every call and only the copy in z is mixed, so the
        // number of earlier draws decides what comes next. One draw added in the middle of card
        // shifts the values of the fields drawn after it.
        quint64 z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Gives 0 to n-1. n must be at least 1, since 0 would divide by zero. The remainder is taken
    // unsigned, so the result is not negative.
    int below(int n) { return int(next() % quint64(n)); }
    // True for the draws 0 to percent-1 out of 0 to 99: chance(15) holds for 0 to 14.
    bool chance(int percent) { return below(100) < percent; }
    // Takes one draw whatever the table's size, but N is the divisor, so adding a row to a table
    // changes which rows existing indexes get.
    template <typename T, size_t N> const T &pick(const std::array<T, N> &a) { return a[below(N)]; }
    QString digits(int n)
    {
        QString s;
        for (int i = 0; i < n; ++i)
            s += QChar(u'0' + below(10));
        return s;
    }
    QString letters(int n)
    {
        QString s;
        for (int i = 0; i < n; ++i)
            s += QChar(u'A' + below(26));
        return s;
    }

private:
    quint64 m_state;
};

// One row of the bill table. Both cent limits are inclusive and maxCents must not be below
// minCents. Equal limits give a fixed amount: 9000 and 9000 lead to below(1), which is 0, so 90,00
// each time.
struct Kind {
    const char16_t *type;       // TipoBolletta
    const char16_t *reason;     // Causale, before the period
    int minCents, maxCents;
    bool hasPod;                // electricity POD / gas PDR
};

constexpr std::array<Kind, 14> kKinds = {{
    {u"Luce", u"Fornitura energia elettrica", 2500, 28000, true},
    {u"Gas", u"Fornitura gas naturale", 1800, 42000, true},
    {u"Acqua", u"Servizio idrico integrato", 1500, 16000, false},
    {u"Telefono", u"Canone telefonia fissa", 1990, 6500, false},
    {u"Internet", u"Abbonamento fibra", 2490, 3990, false},
    {u"Rifiuti (TARI)", u"Tassa sui rifiuti, rata", 4500, 32000, false},
    {u"Retta scolastica", u"Retta mensa e trasporto", 6000, 45000, false},
    {u"Bollo auto", u"Tassa automobilistica targa", 9000, 52000, false},
    {u"Condominio", u"Spese condominiali, rata", 12000, 90000, false},
    {u"Canone RAI", u"Canone di abbonamento TV", 9000, 9000, false},
    {u"Assicurazione auto", u"Premio RC auto, polizza", 28000, 110000, false},
    {u"IMU", u"Imposta municipale propria, acconto", 15000, 140000, false},
    {u"Mensa universitaria", u"Tasse universitarie, rata", 15600, 98000, false},
    {u"Cellulare", u"Ricarica e canone mobile", 799, 2999, false},
}};

constexpr std::array<const char16_t *, 20> kHolders = {
    u"Enel Energia S.p.A.",      u"A2A Energia S.p.A.",        u"Hera Comm S.r.l.",
    u"Acea Ato 2 S.p.A.",        u"Iren Mercato S.p.A.",       u"Edison Energia S.p.A.",
    u"Comune di Roma",           u"Comune di Bologna",         u"Agenzia delle Entrate",
    u"TIM S.p.A.",               u"Vodafone Italia S.p.A.",    u"Fastweb S.p.A.",
    u"Acquedotto Pugliese",      u"Condominio Via Garibaldi 12", u"Istituto Comprensivo G. Verdi",
    u"Università di Padova",     u"Regione Lombardia",         u"Rossi Amministrazioni S.n.c.",
    u"Assicurazioni Generali",   u"Studio Rossi & Figli",
};

constexpr std::array<const char16_t *, 12> kPayers = {
    u"Mario Rossi",   u"Giulia Rossi",    u"Luca Ferrari",  u"Anna Russo",
    u"Marco Bianchi", u"Francesca Romano", u"Paolo Colombo", u"Chiara Ricci",
    u"Niccolò Esposito", u"Sofia Gallo",   u"Giorgio Conti", u"Elena De Luca",
};

constexpr std::array<const char16_t *, 10> kOffices = {
    u"Poste Italiane - Milano 12, sportello 3", u"Poste Italiane - Roma Prati, sportello 1",
    u"Banca Intesa - filiale di Bologna",       u"UniCredit - agenzia Torino Centro",
    u"Tabaccheria Bar Sport (Lottomatica)",     u"Home banking",
    u"Poste Italiane - Napoli Vomero, sportello 2", u"Sisal Pay - edicola Piazza Dante",
    u"Banca Popolare - filiale di Verona",      u"Ufficio postale di Città di Castello",
};

constexpr std::array<const char16_t *, 8> kNotes = {
    u"Pagata in ritardo: attendere la mora sulla prossima bolletta.",
    u"Conguaglio dopo lettura del contatore.",
    u"Richiesta rateizzazione inviata via PEC.",
    u"Domiciliazione bancaria revocata, pagare allo sportello.",
    u"Contestata: importo più alto del solito, chiesto chiarimento al servizio clienti.",
    u"Ricevuta conservata anche in originale nel raccoglitore blu.",
    u"Sconto famiglia numerosa già applicato.",
    u"Verificare l'autolettura del gas inviata a marzo.",
};

constexpr std::array<const char16_t *, 6> kDocs = {
    u"fattura.pdf", u"contratto.pdf", u"lettura_contatore.jpg",
    u"ricevuta_bonifico.pdf", u"avviso_pagamento.pdf", u"sollecito.pdf",
};

// Runs parallel to kDocs: card uses one index for both tables, so entries must be added, removed
// or moved in both together.
constexpr std::array<const char16_t *, 6> kDocDescriptions = {
    u"Fattura originale in PDF",        u"Condizioni del contratto di fornitura",
    u"Foto della lettura del contatore", u"Contabile del bonifico",
    u"Avviso pagoPA",                   u"Sollecito di pagamento ricevuto per posta",
};

constexpr std::array<const char16_t *, 6> kMonths = {
    u"gen-feb", u"mar-apr", u"mag-giu", u"lug-ago", u"set-ott", u"nov-dic",
};

// Cents to text with a decimal comma, the cents padded to two digits: 799 gives 7,99 and 2505
// gives 25,05. Without the padding the second would read 25,5. Meant for amounts of zero or more.
QString amountText(int cents) { return QStringLiteral("%1,%2").arg(cents / 100).arg(cents % 100, 2, 10, QLatin1Char('0')); }

} // namespace

namespace genarchive {

TScheda card(qint64 index, const QDate &today)
{
    Rng r{quint64(index)};
    // Fixes the type, the reason, the amount range and whether there is a supply code. The holder
    // is drawn on its own, so it need not suit the kind of bill.
    const Kind &k = r.pick(kKinds);
    TScheda c;
    c[Field::Conto] = (r.chance(60) ? QStringLiteral("1") : QStringLiteral("00")) + r.digits(9);
    // The +1 makes maxCents itself reachable. For 2490 to 3990 the draw is below(1501), 0 to 1500.
    c[Field::Importo] = amountText(k.minCents + r.below(k.maxCents - k.minCents + 1));
    c[Field::Intestatario] = QString::fromUtf16(r.pick(kHolders));

    // Due dates spread over ten years, five back and five ahead of today.
    const QDate due = today.addDays(r.below(3653) - 1826);
    // The two-text form of arg fills %1 and %2 in one go, and the year then takes %3. The pair of
    // months is drawn freely and need not match the due date; only the year does.
    c[Field::Causale] = QStringLiteral("%1 %2 %3").arg(QString::fromUtf16(k.reason),
                                                       QString::fromUtf16(r.pick(kMonths)))
                            .arg(due.year());
    c[Field::CodContratto] = QStringLiteral("CTR-%1/%2").arg(r.digits(7)).arg(due.year());
    // Tells the two kinds with a supply code apart by the first letter of the type, L or not.
    // Either way the code has 14 characters: 6 fixed and 8 drawn, or 14 drawn. Another kind with
    // hasPod set would fall into one of these two forms.
    if (k.hasPod)
        c[Field::CodPod] = k.type[0] == u'L' ? QStringLiteral("IT001E") + r.digits(8)
                                             : r.digits(14);
    c[Field::Esecutore] = QString::fromUtf16(r.pick(kPayers));
    c[Field::CodCliente] = r.digits(10);
    if (r.chance(10))
        c[Field::CodMigrazione] = r.letters(4) + r.digits(8);
    c[Field::TipoBolletta] = QString::fromUtf16(k.type);
    c[Field::Fattura] = QStringLiteral("FT%1/%2").arg(due.year()).arg(r.digits(6));
    // The invoice date lies 20 to 44 days before the due date.
    c[Field::DataFat] = datetext::write(due.addDays(-20 - r.below(25)));
    c[Field::DataSca] = datetext::write(due);
    c[Field::Preavviso] = QString::number(std::array{0, 5, 7, 10, 15, 30}[r.below(6)]);
    if (r.chance(15))
        c[Field::Note] = QString::fromUtf16(r.pick(kNotes));

    // Drawn without regard to the due date, so a bill due years ahead can be paid already and an
    // old one still open.
    const bool paid = r.below(3) != 0; // about a third unpaid
    c[Field::Pagato] = paid ? kPaidYes : kPaidNo;
    if (paid) {
        // Payment falls between 22 days before the due date and 7 days after. A date beyond today
        // is replaced by one from today back to four days ago, so no card is paid in the future.
        // That replacement takes an extra draw, so another reference day can also change the
        // office, stamp and documents of the same index.
        QDate on = due.addDays(r.below(30) - 22);
        if (on > today)
            on = today.addDays(-r.below(5));
        c[Field::DataPag] = datetext::write(on);
        c[Field::Ufficio] = QString::fromUtf16(r.pick(kOffices));
        // Drawn in a statement of its own, so the four digits take their draws before the two
        // letters below, whatever order the arguments are evaluated in.
        const QString number = r.digits(4);
        c[Field::Timbro] = QStringLiteral("%1 n. %2 VCY %3").arg(datetext::write(on), number, r.letters(2));
    }
    // Four cards in five name no document, the others one to three.
    const int docs = r.chance(20) ? 1 + r.below(3) : 0;
    for (int d = 0; d < docs; ++d) {
        const int which = r.below(int(kDocs.size()));
        // Counts on from File01 and Desc01, so the file fields, and likewise the description
        // fields, must have consecutive numbers for at least three places. The index in front
        // keeps names of different cards apart, but one card may draw the same document twice.
        // Only the names are stored; no document is created here.
        c.fields[int(Field::File01) + d] = QStringLiteral("%1_%2").arg(index).arg(QString::fromUtf16(kDocs[which]));
        c.fields[int(Field::Desc01) + d] = QString::fromUtf16(kDocDescriptions[which]);
    }
    return c;
}

bool write(const QString &folder, qint64 n, const QDate &today, QString *error)
{
    QString path = folder;
    if (!path.endsWith(u'/'))
        path += u'/';
    // QSaveFile writes to a temporary file and replaces the target on commit. Any return before
    // that drops the new data and leaves an existing archive as it was. The folder must exist
    // already.
    QSaveFile file(path + QLatin1String(Archive::kFileName));
    if (!file.open(QIODevice::WriteOnly)) {
        *error = file.errorString();
        return false;
    }
    constexpr qint64 kBlock = 1024;
    std::vector<char> block(size_t(kBlock * kRecordSize));
    // Full blocks, then the rest: n = 2500 is written as 1024, 1024 and 452 cards. With n = 0 the
    // loop is skipped and an empty archive is committed.
    for (qint64 done = 0; done < n;) {
        const qint64 take = std::min(kBlock, n - done);
        // Cards are numbered from 1 while positions in the block start at 0, so the first record
        // of the file is card 1.
        for (qint64 i = 0; i < take; ++i)
            card(done + i + 1, today).encode(block.data() + i * kRecordSize);
        if (file.write(block.data(), take * kRecordSize) != take * kRecordSize) {
            *error = file.errorString();
            return false;
        }
        done += take;
    }
    if (!file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
}

QList<TScheda> household(const QDate &today, int months) {
    struct Bill {
        const char16_t *holder, *type, *conto, *causale;
        int every;                    // months
        int day;                      // of the month
        int cents, winterCents;       // amount in summer and in winter (Nov-Mar)
    };
    static const Bill kBills[] = {
        {u"Enel Energia S.p.A.", u"Luce", u"000012345678", u"Fornitura energia elettrica", 1, 12,
         6180, 7450},
        {u"Eni Plenitude", u"Gas", u"000087654321", u"Fornitura gas naturale", 1, 18, 3890, 14320},
        {u"Acea Ato 2", u"Acqua", u"000011223344", u"Servizio idrico integrato", 2, 25, 5610, 5610},
        {u"TIM S.p.A.", u"Telefono", u"000055667788", u"Linea fissa e internet", 1, 5, 2990, 2990},
        {u"Condominio Via Roma 12", u"Condominio", u"000099887766", u"Rata spese condominiali", 3,
         10, 21000, 21000},
        {u"Comune di Roma", u"Rifiuti (TARI)", u"000044556677", u"Tassa rifiuti, rata", 6, 16,
         17350, 17350},
        {u"Assicurazioni Generali", u"Assicurazione auto", u"000033445566", u"Polizza RC auto", 12,
         28, 48700, 48700},
        {u"Regione Lazio", u"Bollo auto", u"000022334455", u"Tassa automobilistica", 12, 31, 21460,
         21460},
    };
    QList<TScheda> out;
    // Starts from day 1 because every month has it. With months = 3 and a day in December, first
    // is 1 October.
    const QDate first = QDate(today.year(), today.month(), 1).addMonths(-(months - 1));
    int seq = 0;
    for (int m = 0; m < months; ++m) {
        const QDate month = first.addMonths(m);
        for (const Bill &b : kBills) {
            // Counted from the first month of the span, not from January, so every bill appears in
            // the first month and a yearly one again after twelve.
            if (m % b.every != 0)
                continue;
            // A day past the month's end becomes its last day, so 31 gives 30 in April; otherwise
            // QDate would be invalid.
            const QDate due(month.year(), month.month(), std::min(b.day, month.daysInMonth()));
            const bool winter = due.month() <= 3 || due.month() >= 11;
            // A little of each bill's own: consumption is never quite the same.
            int cents = winter ? b.winterCents : b.cents;
            // Moves the amount by -2 to +2 fortieths, at most 5%, in a repeating cycle of -2, 0,
            // 2, -1, 1. The very first bill, 6180 in summer, loses 2 × 154 and becomes 5872. seq
            // counts only the bills issued, so the amounts stay the same from run to run.
            cents += (cents / 40) * ((seq++ * 7) % 5 - 2);
            // Prices rise: about 6% a year.
            cents += cents * 6 * (due.year() - first.year()) / 100;
            TScheda c;
            c[Field::Conto] = QString::fromUtf16(b.conto);
            c[Field::Importo] = QStringLiteral("%1,%2").arg(cents / 100).arg(cents % 100, 2, 10,
                                                                              QLatin1Char('0'));
            c[Field::Intestatario] = QString::fromUtf16(b.holder);
            c[Field::Causale] = QString::fromUtf16(b.causale) + QStringLiteral(" ") +
                                due.toString(QStringLiteral("MM/yyyy"));
            c[Field::Esecutore] = QStringLiteral("Mario Rossi");
            c[Field::TipoBolletta] = QString::fromUtf16(b.type);
            c[Field::DataSca] = datetext::write(due);
            c[Field::Preavviso] = QStringLiteral("10");
            // A bill due today still counts as unpaid, and its payment date stays empty.
            const bool paid = due < today;
            c[Field::Pagato] = paid ? kPaidYes : kPaidNo;
            c[Field::DataPag] = paid ? datetext::write(due) : QString();
            out << c;
        }
    }
    // Bills were added in table order within each month, not by day. The stable sort keeps that
    // order for equal dates. The parsed dates are used unchecked, which rests on datetext::write
    // having written each of them above.
    std::stable_sort(out.begin(), out.end(), [](const TScheda &a, const TScheda &b) {
        return *datetext::parse(a[Field::DataSca], 2000) < *datetext::parse(b[Field::DataSca], 2000);
    });
    // The slip: a light bill of three months ago, the comma forgotten.
    for (qsizetype i = out.size() - 1; i >= 0; --i) {
        // Needs the sorted list: going back from the end, the first match is the latest light bill
        // more than three months old. A short span may hold none, and then no amount is altered.
        if (out[i][Field::TipoBolletta] == QLatin1String("Luce") &&
            *datetext::parse(out[i][Field::DataSca], 2000) < today.addMonths(-3)) {
            out[i][Field::Importo].remove(QLatin1Char(','));
            break;
        }
    }
    return out;
}

} // namespace genarchive
