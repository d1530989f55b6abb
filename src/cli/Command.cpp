/*
 * Keeps the registry of commands, parses and runs one command, and builds the help and error
 * texts. registerCommand fills the list in name order, and findCommand, commands and programHelp
 * read it. execute parses with Qt, answers --help itself, checks the number of arguments, puts the
 * --today date into the context and only then calls the command's run. Errors are printed by
 * Context::fail, which returns the exit status for the caller to pass on. helpText describes the
 * same options and arguments that execute parses by.
 */
#include "cli/Cli.h"

#include "base/Clock.h"
#include "archive/Archive.h"
#include "archive/DateText.h"

#include <QRegularExpression>
#include <algorithm>
#include <map>

namespace cli {

namespace {

constexpr qsizetype kLineWidth = 79;
constexpr qsizetype kMaxTagWidth = 28;

// The list is a static inside the function, so it exists from the first call on, even when that
// call comes from the initializer of a static object in another source file. It owns the commands.
std::vector<std::unique_ptr<Command>> &registry() {
    static std::vector<std::unique_ptr<Command>> r;
    return r;
}

// Breaks text into lines of at most `width` columns at spaces.
QStringList wrap(const QString &text, qsizetype width) {
    QStringList lines;
    QString line;
    // Skipping empty parts collapses runs of spaces, and blank text gives no lines at all. With
    // width 10, "uno due tre quattro" becomes "uno due", "tre", "quattro", because adding "tre" to
    // the first line would need 7 + 1 + 3 = 11 columns. A word longer than the width is not cut;
    // it gets a line of its own.
    for (const QString &word : text.split(u' ', Qt::SkipEmptyParts)) {
        if (!line.isEmpty() && line.size() + 1 + word.size() > width) {
            lines << line;
            line.clear();
        }
        line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + word;
    }
    if (!line.isEmpty())
        lines << line;
    return lines;
}

// Wraps each line of the text by itself, so line breaks already in it are kept. An empty part
// wraps to nothing and still gets its newline, which leaves a blank line between paragraphs.
QString paragraph(const QString &text) {
    QString out;
    for (const QString &part : text.split(u'\n'))
        out += wrap(part, kLineWidth).join(u'\n') + u'\n';
    return out;
}

// Two columns, "  tag  description", the description wrapped and its further lines indented to
// its column; a tag too wide for the column puts its description on the next line. This is the
// layout that help2man reads as a list of tagged paragraphs.
using Rows = QList<std::pair<QString, QString>>;
QString table(const Rows &rows) {
    // Only tags of at most kMaxTagWidth count here, so one very long tag does not push all
    // descriptions to the right. The column is then at most 2 + 28 + 2 = 32, which leaves
    // descriptions 47 columns or more.
    qsizetype tagWidth = 0;
    for (const auto &[tag, text] : rows)
        if (tag.size() <= kMaxTagWidth)
            tagWidth = std::max(tagWidth, tag.size());
    const qsizetype column = 2 + tagWidth + 2;
    const QString indent(column, u' ');
    QString out;
    for (const auto &[tag, text] : rows) {
        const QStringList lines = wrap(text, kLineWidth - column);
        out += QStringLiteral("  ") + tag;
        // Tags within kMaxTagWidth never exceed tagWidth, so this holds only for the ones left out
        // above. With tags of 10 and 40 characters the column is 14: the first tag is padded with
        // 2 spaces, the second is followed by a line break and 14 spaces.
        if (tag.size() > tagWidth)
            out += u'\n' + indent;
        else
            out += QString(column - 2 - tag.size(), u' ');
        out += lines.join(u'\n' + indent) + u'\n';
    }
    return out;
}

QString dashed(const QString &name) {
    return (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
}

// Gives all the names and then the value name, as in "-h, --help" or "--folder CARTELLA". helpText
// relies on the comma between names to pick out the last one.
QString optionTag(const QCommandLineOption &o) {
    QStringList names;
    for (const QString &n : o.names())
        names << dashed(n);
    QString tag = names.join(QStringLiteral(", "));
    if (!o.valueName().isEmpty())
        tag += u' ' + o.valueName();
    return tag;
}

// execute and helpText each add this option to the command's own, so a command must not declare it
// again. execute looks it up by the name "help".
QCommandLineOption helpOption() {
    return QCommandLineOption({QStringLiteral("h"), QStringLiteral("help")},
                              QStringLiteral("Mostra questo aiuto ed esce."));
}

// execute does not add this one to a command's options, and the usage line shows it before the
// command name. After the name it is an unknown option unless the command declares it.
QCommandLineOption folderOption() {
    return QCommandLineOption(QStringLiteral("folder"),
                              QStringLiteral("Lavora sull'archivio della cartella CARTELLA (anche "
                                             "con la variabile d'ambiente CARTUVIA_FOLDER)."),
                              QStringLiteral("CARTELLA"));
}

QCommandLineOption versionOption() {
    return QCommandLineOption({QStringLiteral("V"), QStringLiteral("version")},
                              QStringLiteral("Mostra la versione ed esce."));
}

// Shared by the status 2 rows of exitTable and programHelp; some styles append their own causes to
// it, so it has no full stop.
const QString kErrorStatus = QStringLiteral(
    "errore: opzione, comando o argomento sbagliato, archivio illeggibile, file non scrivibile");

// Explains the exit statuses for one command's help page. programHelp words the same styles more
// briefly in its own blocks, so a new style needs a case here and a block there.
QString exitTable(ExitStyle style) {
    switch (style) {
    case ExitStyle::Listing:
        return table({{QStringLiteral("0"), QStringLiteral("almeno una scheda elencata")},
                      {QStringLiteral("1"), QStringLiteral("nessuna scheda elencata")},
                      {QStringLiteral("2"), kErrorStatus}});
    case ExitStyle::Check:
        return table({{QStringLiteral("0"), QStringLiteral("archivio integro")},
                      {QStringLiteral("1"), QStringLiteral("danni trovati nell'archivio")},
                      {QStringLiteral("2"), kErrorStatus}});
    case ExitStyle::Reading:
        return table({{QStringLiteral("0"), QStringLiteral("almeno un codice letto")},
                      {QStringLiteral("1"), QStringLiteral("nessun codice letto")},
                      {QStringLiteral("2"), kErrorStatus + QStringLiteral(", file illeggibile")}});
    case ExitStyle::Notice:
        return table(
            {{QStringLiteral("0"), QStringLiteral("notifica inviata")},
             {QStringLiteral("1"), QStringLiteral("nulla da segnalare, nessuna notifica")},
             {QStringLiteral("2"), kErrorStatus + QStringLiteral(", notifica non inviata")}});
    case ExitStyle::Backup:
        return table({{QStringLiteral("0"),
                       QStringLiteral("copia scritta, copia integra o copia ripristinata")},
                      {QStringLiteral("1"), QStringLiteral("copia danneggiata (nulla ripristinato)")},
                      {QStringLiteral("2"), kErrorStatus + QStringLiteral(", copia illeggibile")}});
    case ExitStyle::Import:
        return table(
            {{QStringLiteral("0"),
              QStringLiteral("schede nuove salvate (o da salvare, con --dry-run), ogni file letto "
                             "e ogni scheda completa")},
             {QStringLiteral("1"), QStringLiteral("nessuna scheda nuova, nessun problema")},
             {QStringLiteral("2"), kErrorStatus + QStringLiteral(", file illeggibile o scheda "
                                                                 "incompleta tralasciata (le "
                                                                 "altre sono salvate)")}});
    case ExitStyle::Merge:
        return table({{QStringLiteral("0"), QStringLiteral("copie unite (o nulla da unire)")},
                      {QStringLiteral("1"),
                       QStringLiteral("schede cambiate su entrambi i computer, nulla scritto")},
                      {QStringLiteral("2"), kErrorStatus}});
    case ExitStyle::Plain:
        break;
    }
    // Plain commands have no row for status 1.
    return table({{QStringLiteral("0"), QStringLiteral("comando eseguito")},
                  {QStringLiteral("2"), kErrorStatus}});
}

// Ends with a space, since the callers append the command name or its placeholder directly.
QString usagePrefix() {
    return QStringLiteral("Uso: ") + programName() + QStringLiteral(" [--folder CARTELLA] ");
}

} // namespace

QString programName() {
    return QStringLiteral("cartuvia-cli");
}

// Returns kExitError so that a caller can print the message and leave in one statement, "return
// ctx.fail(...)".
int Context::fail(const QString &message) {
    err << programName() << u' ' << command << QStringLiteral(": ") << message << u'\n';
    err.flush();
    return kExitError;
}

Command::Command(const char *name, const char *summary)
    : m_name(QString::fromUtf8(name)), m_summary(QString::fromUtf8(summary)) {}

QString Command::helpText() const {
    QString args;
    for (const Argument &a : arguments)
        args += a.optional ? QStringLiteral(" [") + a.name + u']' : u' ' + a.name;
    QString each;
    // Takes what follows the last comma of the tag, so "-h, --help" would be shown as "[--help]",
    // and a value name stays attached to the last name.
    for (const QCommandLineOption &o : options)
        each += QStringLiteral(" [") + optionTag(o).section(u',', -1).trimmed() + u']';
    // The options one by one while they are few and the line fits.
    const QString base = usagePrefix() + m_name;
    QString usage = base + each + args;
    // The count covers only the command's own options, not --help. The length is checked on the
    // whole line, arguments included, so long argument names can also bring in the short form.
    if (options.size() > 4 || usage.size() > kLineWidth)
        usage = base + QStringLiteral(" [OPZIONI]") + args;

    QString out = usage + u'\n';
    out += paragraph(description.isEmpty() ? m_summary : description);
    if (!arguments.isEmpty()) {
        Rows rows;
        for (const Argument &a : arguments)
            rows.append({a.name, a.description});
        out += QStringLiteral("\nArgomenti:\n") + table(rows);
    }
    Rows rows;
    for (const QCommandLineOption &o : options + QList<QCommandLineOption>{helpOption()})
        rows.append({optionTag(o), o.description()});
    out += QStringLiteral("\nOpzioni:\n") + table(rows);
    out += QStringLiteral("\nStato d'uscita:\n") + exitTable(exitStyle);
    return out;
}

int Command::execute(const QStringList &args, Context &ctx) const {
    QCommandLineParser parser;
    // A word after a single dash is read as one long option: -json means --json, not -j -s -o -n.
    // Short options therefore cannot be bundled.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addOptions(options);
    parser.addOption(helpOption());
    // Qt skips the first element as the program name, so the command name stands in for it. Unlike
    // process(), parse() only reports failure and does not end the program, which leaves the
    // wording and the exit status to fail.
    if (!parser.parse(QStringList{m_name} + args))
        return ctx.fail(parserError(parser));
    // Comes before the argument checks, so --help works even when required arguments are absent.
    if (parser.isSet(QStringLiteral("help"))) {
        ctx.out << helpText();
        ctx.out.flush();
        return kExitOk;
    }
    const QStringList given = parser.positionalArguments();
    // Required arguments must precede the optional ones: the count alone decides whether one is
    // missing, and the message below names the argument at the first unfilled position.
    const auto required = std::count_if(arguments.cbegin(), arguments.cend(),
                                        [](const Argument &a) { return !a.optional; });
    // Only the last argument's flag is looked at, since that is the one that can take up extra
    // values.
    const bool repeats = !arguments.isEmpty() && arguments.constLast().repeats;
    // The first surplus value has index arguments.size(): with two arguments declared and three
    // values given, at(2) is the one named.
    if (given.size() > arguments.size() && !repeats)
        return ctx.fail(QStringLiteral("argomento inatteso: %1").arg(given.at(arguments.size())));
    // Here given.size() is below required, so it is a valid index into arguments. Passing both
    // texts to one arg call keeps a "%1" inside them from being replaced.
    if (given.size() < required)
        return ctx.fail(QStringLiteral("manca l'argomento %1 (%2 --help per l'aiuto)")
                            .arg(arguments.at(given.size()).name, programName() + u' ' + m_name));
    const QString today = todayOption().names().constFirst();
    // optionNames lists only the options found on the command line. Asking isSet instead would
    // make Qt print a warning for commands that do not declare --today.
    if (parser.optionNames().contains(today)) {
        const auto date = dateOption(parser, today, ctx);
        // dateOption has already printed the message, so only the status is returned.
        if (!date)
            return kExitError;
        ctx.today = *date;
    }
    return run(parser, ctx);
}

const std::vector<std::unique_ptr<Command>> &commands() {
    return registry();
}

// Returns null for an unknown name. The pointer remains good when more commands are registered,
// because the list then moves its owning pointers and not the commands.
const Command *findCommand(const QString &name) {
    for (const auto &c : registry())
        if (c->name() == name)
            return c.get();
    return nullptr;
}

void registerCommand(std::unique_ptr<Command> command) {
    auto &r = registry();
    // Inserting at the lower bound keeps the list sorted by name, the order in which programHelp
    // prints it. A second command with an equal name goes before the first, so findCommand would
    // return the newer one.
    const auto at = std::lower_bound(r.begin(), r.end(), command->name(),
                                     [](const auto &c, const QString &n) { return c->name() < n; });
    r.insert(at, std::move(command));
}

// Takes no value, so a command tests it with isSet. The description matches the keys written by
// cardJson: position, line and fields.
QCommandLineOption jsonOption() {
    return QCommandLineOption(QStringLiteral("json"),
                              QStringLiteral("Una riga JSON per scheda (posizione, riga "
                                             "dell'elenco e campi) invece delle righe di testo."));
}

// A command has to include this in its options for --today to be accepted; execute then handles
// the value before run.
QCommandLineOption todayOption() {
    return QCommandLineOption(QStringLiteral("today"),
                              QStringLiteral("Considera DATA come la data di oggi."),
                              QStringLiteral("DATA"));
}

// Without the option the result is the fallback, which is not an error. An empty result means that
// the text was not a date and the message is already printed, so the caller should just return
// kExitError and not call fail again.
std::optional<QDate> dateOption(const QCommandLineParser &parser, const QString &name, Context &ctx,
                                const QDate &fallback) {
    if (!parser.isSet(name))
        return fallback;
    const QString text = parser.value(name);
    const auto date = datetext::parse(text, appclock::today().year());
    if (!date)
        ctx.fail(
            QStringLiteral("--%1 vuole una data esistente gg/mm/aaaa, non \"%2\"").arg(name, text));
    return date;
}

QString unreadableArchive(const QString &why) {
    return QStringLiteral("archivio illeggibile: %1").arg(why);
}

QString unreadableArchive(const Archive &archive) {
    return unreadableArchive(archive.errorString());
}

// CARTUVIA_VERSION must be a string literal macro, because QStringLiteral builds its text at
// compile time.
QString versionText() {
    return programName() + QStringLiteral(" (Cartuvia) ") + QStringLiteral(CARTUVIA_VERSION) +
           u'\n';
}

QString programHelp() {
    QString out = usagePrefix() + QStringLiteral("COMANDO [OPZIONI] [ARGOMENTI]\n");
    out += paragraph(QStringLiteral(
        "Consulta dalla riga di comando l'archivio delle bollette di Cartuvia (Bollette.pro): "
        "scadenze, ricerca, riepilogo dei pagamenti, esportazione, controllo dell'archivio e "
        "copie di sicurezza. Solo import (fatture e bollette importate), restore (una copia "
        "ripristinata) e merge (le copie in conflitto unite) scrivono schede, con lo stesso "
        "blocco della cartella dell'editor; gli altri comandi non modificano mai le schede."));

    Rows rows;
    for (const QCommandLineOption &o : {folderOption(), helpOption(), versionOption()})
        rows.append({optionTag(o), o.description()});
    out += QStringLiteral("\nOpzioni:\n") + table(rows);

    rows.clear();
    // Groups command names by exit style. They arrive in registry order, so each group is
    // alphabetical too.
    std::map<ExitStyle, QStringList> byStyle;
    for (const auto &c : commands()) {
        rows.append({c->name(), c->summary()});
        byStyle[c->exitStatusStyle()] << c->name();
    }
    out += QStringLiteral("\nComandi:\n") + table(rows);
    out +=
        u'\n' +
        paragraph(QStringLiteral("L'aiuto di ogni comando: %1 COMANDO --help").arg(programName()));

    out += QStringLiteral("\nVariabili d'ambiente:\n") +
           table({{QStringLiteral("CARTUVIA_FOLDER"),
                   QStringLiteral("La cartella dell'archivio quando manca --folder.")}});
    out +=
        u'\n' +
        paragraph(QStringLiteral(
            "La cartella dell'archivio è quella di --folder, altrimenti quella di CARTUVIA_FOLDER, "
            "altrimenti la cartella del programma se contiene il file delle password "
            "unins000.dll (una cartella portatile), altrimenti la cartella dei dati dell'utente "
            "(~/.local/share/Cartuvia)."));

    // Looking up a style that no command uses adds an empty list to the map, which joins to an
    // empty string and makes its block below be skipped.
    const QString listings = byStyle[ExitStyle::Listing].join(QStringLiteral(", "));
    const QString checks = byStyle[ExitStyle::Check].join(QStringLiteral(", "));
    const QString readings = byStyle[ExitStyle::Reading].join(QStringLiteral(", "));
    const QString notices = byStyle[ExitStyle::Notice].join(QStringLiteral(", "));
    const QString backups = byStyle[ExitStyle::Backup].join(QStringLiteral(", "));
    const QString imports = byStyle[ExitStyle::Import].join(QStringLiteral(", "));
    const QString merges = byStyle[ExitStyle::Merge].join(QStringLiteral(", "));
    // Status 0 starts with a general text, so each style can append "; " and its own meaning.
    // Status 1 starts empty, so its separator is added only after an earlier entry. With one
    // listing command and one check command, the status 1 row reads as the listing text, "; ", the
    // check text.
    QString ok = QStringLiteral("comando eseguito");
    QString one;
    if (!listings.isEmpty()) {
        ok += QStringLiteral("; %1: almeno una scheda elencata").arg(listings);
        one = QStringLiteral("%1: nessuna scheda elencata").arg(listings);
    }
    if (!checks.isEmpty()) {
        ok += QStringLiteral("; %1: archivio integro").arg(checks);
        one += (one.isEmpty() ? QString() : QStringLiteral("; ")) +
               QStringLiteral("%1: danni trovati nell'archivio").arg(checks);
    }
    if (!readings.isEmpty()) {
        ok += QStringLiteral("; %1: almeno un codice letto").arg(readings);
        one += (one.isEmpty() ? QString() : QStringLiteral("; ")) +
               QStringLiteral("%1: nessun codice letto").arg(readings);
    }
    if (!notices.isEmpty()) {
        ok += QStringLiteral("; %1: notifica inviata").arg(notices);
        one += (one.isEmpty() ? QString() : QStringLiteral("; ")) +
               QStringLiteral("%1: nulla da segnalare").arg(notices);
    }
    if (!backups.isEmpty()) {
        ok += QStringLiteral("; %1: copia scritta, integra o ripristinata").arg(backups);
        one += (one.isEmpty() ? QString() : QStringLiteral("; ")) +
               QStringLiteral("%1: copia danneggiata").arg(backups);
    }
    if (!imports.isEmpty()) {
        ok += QStringLiteral("; %1: schede nuove salvate").arg(imports);
        one += (one.isEmpty() ? QString() : QStringLiteral("; ")) +
               QStringLiteral("%1: nessuna scheda nuova").arg(imports);
    }
    if (!merges.isEmpty()) {
        ok += QStringLiteral("; %1: copie unite").arg(merges);
        one += (one.isEmpty() ? QString() : QStringLiteral("; ")) +
               QStringLiteral("%1: schede cambiate su entrambi i computer").arg(merges);
    }
    Rows status{{QStringLiteral("0"), ok}};
    // If all commands are plain, nothing returns status 1 by style and the row is left out.
    if (!one.isEmpty())
        status.append({QStringLiteral("1"), one});
    status.append({QStringLiteral("2"), kErrorStatus});
    out += QStringLiteral("\nStato d'uscita:\n") + table(status);
    return out;
}

QString parserError(const QCommandLineParser &parser) {
    // Unknown options are handled first, from Qt's list of names and not from its message, so all
    // of them can be named at once. The names come without dashes, which dashed puts back.
    const QStringList unknown = parser.unknownOptionNames();
    if (!unknown.isEmpty()) {
        QStringList names;
        for (const QString &n : unknown)
            names << dashed(n);
        return (names.size() == 1 ? QStringLiteral("opzione sconosciuta: ")
                                  : QStringLiteral("opzioni sconosciute: ")) +
               names.join(QStringLiteral(", "));
    }
    // Qt words its other complaints in English; each names the option between quotes.
    const QString text = parser.errorText();
    static const QRegularExpression quoted(QStringLiteral("'([^']*)'"));
    // "Missing value after '--today'." gives --today here, dashes included. The tests below depend
    // on Qt's English wording; a message that matches neither is returned as it stands.
    const QString option = quoted.match(text).captured(1);
    if (text.startsWith(QLatin1String("Missing value")))
        return QStringLiteral("manca il valore dell'opzione %1").arg(option);
    if (text.startsWith(QLatin1String("Unexpected value")))
        return QStringLiteral("l'opzione %1 non vuole un valore").arg(option);
    return text;
}

} // namespace cli
