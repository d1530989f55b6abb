/*
 * Reads payment codes from pictures and PDF files and prints them as text or as one JSON object
 * per line. run() takes the files in order; for each, refused codes go to the error stream and
 * accepted ones to the output, through printCode() or codeObject(). An unreadable file does not
 * stop the loop, but it decides the exit status whatever the others gave.
 */
#include "cli/Cli.h"

#include "scan/CodeReader.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Kind, notice and both forms of the amount are present in each object; the page and the other
// texts are left out when they hold nothing, so a reader of the JSON must test for those keys.
QJsonObject codeObject(const QString &file, const scan::PaymentCode &c) {
    QJsonObject o{{"file", file},
                  {"kind", scan::kindKey(c.kind)},
                  {"notice", c.notice},
                  {"amountCents", c.amountCents},
                  {"amount", scan::amountText(c.amountCents)}};
    if (c.page > 0)
        o.insert("page", c.page);
    // The keys are string literals, so bare pointers to them stay valid. Their order here does not
    // show in the output, because QJsonObject keeps its keys sorted.
    const QList<QPair<const char *, QString>> optional = {
        {"account", c.account},     {"documentType", c.documentType},
        {"creditor", c.creditor},   {"payerFiscalCode", c.payerFiscalCode},
        {"payerName", c.payerName}, {"reason", c.reason}};
    for (const auto &[key, value] : optional)
        if (!value.isEmpty())
            o.insert(QLatin1String(key), value);
    return o;
}

// Empty values are skipped, so the block varies in length. For page 2 of a.pdf it opens with
// "a.pdf, pagina 2: " and the kind, then the indented fields; without a positive page number that
// part is dropped.
void printCode(QTextStream &out, const QString &file, const scan::PaymentCode &c) {
    out << file;
    if (c.page > 0)
        out << ", pagina " << c.page;
    out << ": " << scan::kindName(c.kind) << "\n";
    const QList<QPair<const char *, QString>> lines = {
        {"Numero avviso / codice cliente", c.notice},
        {"Importo", scan::amountText(c.amountCents)},
        {"Conto corrente", c.account},
        {"Tipo documento", c.documentType},
        {"Codice fiscale ente creditore", c.creditor},
        {"Codice fiscale pagatore", c.payerFiscalCode},
        {"Pagatore", c.payerName},
        {"Causale", c.reason}};
    for (const auto &[label, value] : lines)
        if (!value.isEmpty())
            out << "  " << label << ": " << value << "\n";
}

// Reads the payment codes printed on bills from pictures and PDF files.
class Scan : public cli::Command {
public:
    Scan() : Command("scan", "legge i codici di pagamento di foto e PDF di bollette") {
        description = QStringLiteral(
            "Legge da foto (JPEG, PNG, BMP) e PDF (ogni pagina) i codici di pagamento stampati "
            "sulle bollette: il codice QR pagoPA, il codice Data Matrix e il codice a barre del "
            "bollettino postale. Per ogni codice valido scrive il tipo e i campi letti; un codice "
            "letto ma che non supera i controlli (per esempio le cifre di controllo del numero "
            "avviso) è indicato sullo standard error con il motivo.");
        exitStyle = cli::ExitStyle::Reading;
        options = {QCommandLineOption(QStringLiteral("json"),
                                      QStringLiteral("Una riga JSON per codice invece delle "
                                                     "righe di testo."))};
        arguments = {
            {QStringLiteral("FILE..."), QStringLiteral("le foto o i PDF da leggere"), false, true}};
    }

protected:
    int run(const QCommandLineParser &parser, cli::Context &ctx) const override {
        const bool json = parser.isSet(QStringLiteral("json"));
        // Asked once before the loop, since a missing decoder concerns the whole run and not a
        // single file.
        if (QString why; !scan::decoderAvailable(&why))
            return ctx.fail(why);
        qsizetype found = 0;
        bool failed = false;
        for (const QString &file : parser.positionalArguments()) {
            const scan::FileScan s = scan::readFile(file);
            if (!s.readable) {
                // The other files are still read; the exit status tells of the failure.
                ctx.fail(s.error);
                failed = true;
                continue;
            }
            // A code read but refused is told, so that it is not taken for one never seen.
            for (const scan::RefusedCode &r : s.refused) {
                // Refusals go to ctx.err, so the output holds accepted codes only and stays one
                // JSON object per line with --json.
                ctx.err << cli::programName() << ' ' << ctx.command << ": " << file;
                if (r.page > 0)
                    ctx.err << ", pagina " << r.page;
                ctx.err << ": " << scan::refusalText(r) << "\n";
            }
            for (const scan::PaymentCode &c : s.codes) {
                ++found;
                if (json)
                    ctx.out << QString::fromUtf8(QJsonDocument(codeObject(file, c))
                                                     .toJson(QJsonDocument::Compact))
                            << "\n";
                else
                    printCode(ctx.out, file, c);
            }
        }
        // One unreadable file gives kExitError even if others held codes. Refusals do not set
        // failed: a readable file with two refused codes and no accepted one leaves found at 0,
        // and listingStatus(0) decides.
        return failed ? cli::kExitError : cli::listingStatus(found);
    }
};

const cli::Registration<Scan> registration;

} // namespace
