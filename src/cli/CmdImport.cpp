/*
 * Imports invoices and bills as cards in two phases: a plan is worked out from all the files, then
 * stored unless a dry run was asked for. The plan's lines are then printed as text or JSON, one
 * per card or unreadable file, and the exit status is drawn from them and from the count of saved
 * cards. Printing has to follow storing, because a line's position tells whether its card has a
 * place in the archive. A store that stops halfway still gets its lines printed before the error.
 */
#include "cli/Cli.h"
#include "cli/Output.h"

#include "import/Importer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Electronic invoices and bills read from their pages (PDF, scans, photos) become cards, through
// the archive's own lock and journal as the editor's Salva does.
class Import : public cli::Command {
public:
    // Sets up the help text, the options and the positional FILE arguments; the reading and the
    // duplicate checks it describes are done by the functions in einvoice.
    Import()
        : Command("import", "importa fatture elettroniche (.xml, .p7m, .zip) e bollette (PDF, "
                            "scansioni, foto) come schede") {
        description = QStringLiteral(
            "Legge le fatture elettroniche FatturaPA dei FILE (XML, firmate .p7m, o lo ZIP "
            "scaricato dal portale Fatture e corrispettivi dell'Agenzia delle Entrate) e ne "
            "salva le schede in archivio: una scheda per ogni pagamento (rata) della fattura. "
            "Prende lo stesso blocco e lo stesso giornale dell'editor, e salva una scheda alla "
            "volta, così un'interruzione lascia ogni scheda "
            "intera e una nuova importazione completa il lavoro senza doppioni. Una scheda già "
            "in archivio (stesso fornitore, numero, data e importo della fattura, con o senza "
            "scadenza, o stesso conto, importo, intestatario e scadenza) non viene salvata di "
            "nuovo; una scheda a cui "
            "manca un dato richiesto dall'editor (per esempio il tipo di bolletta) viene "
            "tralasciata e segnalata. La fattura e la sua copia PDF sono copiate in "
            "Documenti_Allegati. La firma dei file .p7m non viene verificata.\n"
            "Le bollette in PDF e le immagini (PNG, JPEG, TIFF, BMP: scansioni e foto) sono "
            "lette dalla pagina: il codice di pagamento stampato (QR pagoPA, Data Matrix "
            "postale), il testo del PDF, o il riconoscimento dei caratteri per le pagine senza "
            "testo. Ogni campo è letto dalla sua etichetta e controllato nella forma; un campo "
            "che la pagina non dice, o dice due volte con valori diversi, resta vuoto. Il file "
            "è copiato in Documenti_Allegati. Un avviso con più rate dà una scheda per rata. "
            "Di un PDF sono lette le prime 20 pagine, e la riga lo segnala.\n"
            "Una riga per scheda: FILE, stato (nuova, presente, incompleta, illeggibile) e "
            "dati; con --json un oggetto JSON per riga con i campi file, state, fields (i 25 "
            "campi come in search --json), position, missing ed error, e per le bollette lette "
            "dalla pagina sources: per ogni campo letto la pagina, il modo (testo, ocr, qr, "
            "datamatrix, archivio) e le parole da cui viene, e notice quando pagine del file "
            "non sono state lette.");
        options = {
            QCommandLineOption(QStringLiteral("dry-run"),
                               QStringLiteral("Mostra cosa verrebbe importato senza salvare "
                                              "nulla.")),
            QCommandLineOption(
                QStringLiteral("json"),
                QStringLiteral("Un oggetto JSON per riga (file, state, fields, "
                               "position, missing, error, sources, notice) invece del "
                               "testo.")),
            QCommandLineOption(QStringLiteral("tipo"),
                               QStringLiteral("Il tipo di bolletta (luce, gas...) per le schede "
                                              "di cui né l'archivio né la fattura lo dicono."),
                               QStringLiteral("TESTO")),
        };
        exitStyle = cli::ExitStyle::Import;
        arguments = {{QStringLiteral("FILE..."),
                      QStringLiteral("fattura elettronica .xml o .xml.p7m, ZIP di fatture, "
                                     "bolletta in PDF o immagine"),
                      false, true}};
    }

protected:
    // The exit status ranks trouble over success: a failed store comes first, then any line with a
    // problem, then whether anything new was found.
    int run(const QCommandLineParser &parser, cli::Context &ctx) const override {
        einvoice::Options options;
        // Without --tipo the value is an empty string, since the option has no default.
        options.tipo = parser.value(QStringLiteral("tipo"));
        // Real and dry runs build the same plan, so a dry run shows the decisions a real import
        // would start from.
        einvoice::Plan plan = einvoice::plan(parser.positionalArguments(), options);
        if (!plan.archiveOk)
            return ctx.fail(cli::unreadableArchive(plan.archiveError));

        // Keeps its default value in a dry run. The check of stored.ok further down is reached
        // then too, so a default Stored must count as ok or each dry run would end as an
        // interrupted import.
        einvoice::Stored stored;
        if (!parser.isSet(QStringLiteral("dry-run")))
            stored = einvoice::store(plan, {});

        const bool json = parser.isSet(QStringLiteral("json"));
        const bool dryRun = parser.isSet(QStringLiteral("dry-run"));
        // Set by unreadable or incomplete lines. Cards already in the archive do not count as a
        // problem.
        bool problems = false;
        // The number of new cards comes from two sources: a real run takes what store() says it
        // saved, a dry run starts at zero and counts the lines marked new. With three new lines
        // and one already present, a dry run reaches 3.
        int fresh = dryRun ? 0 : stored.stored;
        for (const einvoice::Line &l : plan.lines) {
            if (l.state == einvoice::State::Illeggibile || l.state == einvoice::State::Incompleta)
                problems = true;
            // Counting here in a real run as well would add the saved cards twice.
            if (dryRun && l.state == einvoice::State::Nuova)
                ++fresh;
            if (json)
                ctx.out << jsonLine(l) << '\n';
            else
                ctx.out << textLine(l) << '\n';
        }
        // Sends the lines out before any error message, so the user sees the cards first and then
        // the reason for the stop.
        ctx.out.flush();
        // Cards saved before the interruption are given in the message, since they are not undone
        // here. The error text is inserted last, so a percent sign in it cannot be taken for a
        // placeholder.
        if (!stored.ok)
            return ctx.fail(QStringLiteral("importazione interrotta dopo %1 schede: %2")
                                .arg(stored.stored)
                                .arg(stored.error));
        // The closing count is plain text and would break output that is one JSON object per line,
        // so it is left out with --json.
        if (!json) {
            ctx.out << (dryRun ? QStringLiteral("Schede da importare: %1 (prova: nulla salvato)\n")
                               : QStringLiteral("Schede importate: %1\n"))
                           .arg(fresh);
        }
        // One bad file is enough: four cards saved and one incomplete still give kExitError,
        // though the four stay saved.
        if (problems)
            return cli::kExitError;
        // Reached with no problems. If all the cards were already there, fresh is 0 and the status
        // is kExitNone, which lets a script tell a repeated import from one that added something.
        return fresh > 0 ? cli::kExitOk : cli::kExitNone;
    }

private:
    // Builds one object per line of the plan. Only file and state are in every object; the other
    // keys appear when they have something to say, so a reader must test for them.
    static QString jsonLine(const einvoice::Line &l) {
        QJsonObject o{{QStringLiteral("file"), l.file},
                      {QStringLiteral("state"), einvoice::stateName(l.state)}};
        // An unreadable file has no card to show, so its object carries no fields.
        if (l.state != einvoice::State::Illeggibile)
            o.insert(QStringLiteral("fields"), cli::fieldsJson(l.card));
        // Positions start from 1; zero means the card has no place in the archive, and the key is
        // then left out.
        if (l.position > 0)
            o.insert(QStringLiteral("position"), double(l.position));
        if (!l.missing.isEmpty())
            o.insert(QStringLiteral("missing"),
                     QJsonArray::fromStringList(einvoice::fieldNames(l.missing)));
        if (!l.error.isEmpty())
            o.insert(QStringLiteral("error"), l.error);
        if (!l.notice.isEmpty())
            o.insert(QStringLiteral("notice"), l.notice);
        // Maps each field name to the page, method and words it was read from. The keys of
        // l.sources are field numbers, turned into names through the field table.
        if (!l.sources.isEmpty()) {
            QJsonObject sources;
            for (auto it = l.sources.cbegin(); it != l.sources.cend(); ++it)
                sources.insert(QString::fromLatin1(fieldSpec(it.key()).name),
                               QJsonObject{{QStringLiteral("page"), it->page},
                                           {QStringLiteral("how"), it->how},
                                           {QStringLiteral("text"), it->text}});
            o.insert(QStringLiteral("sources"), sources);
        }
        return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
    }

    // One line of text for a person, with the same state as the JSON form but only the main fields
    // of the card.
    static QString textLine(const einvoice::Line &l) {
        QString state;
        switch (l.state) {
        case einvoice::State::Nuova:
            // A new card has no position after a dry run, so the line says it was not saved.
            state = l.position > 0 ? QStringLiteral("nuova, scheda %1").arg(l.position)
                                   : QStringLiteral("nuova, non salvata");
            break;
        case einvoice::State::Presente:
            // Present without a position means the card matches another one among the files given,
            // not one in the archive.
            state = l.position > 0 ? QStringLiteral("presente, scheda %1").arg(l.position)
                                   : QStringLiteral("presente, ripetuta nei file");
            break;
        case einvoice::State::Incompleta:
            // The error text says what is missing, and the card's readable fields still follow.
            state = QStringLiteral("incompleta, ") + l.error;
            break;
        case einvoice::State::Illeggibile:
            // Returns at once, because the pattern below would print the fields of a card that was
            // never read.
            return l.file + QStringLiteral(": illeggibile: ") + l.error;
        }
        const TScheda &c = l.card;
        // All eight values go into a single arg() call, which fills the placeholders in one pass.
        // With chained calls, a file named "bolletta%3.pdf" would have its own "%3" replaced by a
        // later value. Empty due date, amount and type show a dash, so the line keeps its shape;
        // the notice is appended only when there is one.
        return QStringLiteral("%1: %2: %3, fattura %4 del %5, scadenza %6, %7 euro, %8")
                   .arg(l.file, state, c[Field::Intestatario], c[Field::Fattura], c[Field::DataFat],
                        c[Field::DataSca].isEmpty() ? QStringLiteral("-") : c[Field::DataSca],
                        c[Field::Importo].isEmpty() ? QStringLiteral("-") : c[Field::Importo],
                        c[Field::TipoBolletta].isEmpty() ? QStringLiteral("tipo -")
                                                         : c[Field::TipoBolletta]) +
               (l.notice.isEmpty() ? QString() : QStringLiteral(" (attenzione: %1)").arg(l.notice));
    }
};

const cli::Registration<Import> registration;

} // namespace
