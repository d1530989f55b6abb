#pragma once
#include "base/Clock.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTextStream>
#include <memory>
#include <optional>
#include <vector>

// cartuvia-cli: a companion over the same core as the program, for scripts, reminders and
// backups. Three commands write the folder, each under the folder's writer lock as the
// editor's Salva (archive/FolderLock.h): import adds cards, restore puts back a backup's cards
// and files, merge unites the conflict copies a synchronising program left. It speaks Italian,
// like the program: help, reports and errors.
//
// Each command is one class derived from cli::Command, in its own file under src/cli/, with its
// own options, arguments and help; it registers itself with one line and main() finds it by
// name. A new command, e.g. src/cli/CmdRemind.cpp:
//
//     namespace {
//     class Remind : public cli::Command {
//     public:
//         Remind() : Command("remind", "una riga per comando nell'elenco dei comandi") {
//             description = "Paragrafo di aiuto più lungo (facoltativo).";
//             exitStyle = cli::ExitStyle::Listing;   // 0 listed, 1 none, 2 error
//             options = {cli::todayOption(), cli::jsonOption(),
//                        QCommandLineOption("days", "Guarda GIORNI giorni avanti.", "GIORNI")};
//             arguments = {{"N", "posizione della scheda", /*optional*/ false}};
//         }
//         int run(const QCommandLineParser &parser, cli::Context &ctx) const override {
//             const QDate today = ctx.today;             // --today, read by the framework
//             Archive archive(ctx.folder, Archive::Mode::ReadOnly);   // never writes cards
//             if (!archive.open())
//                 return ctx.fail(cli::unreadableArchive(archive));
//             ctx.out << ... << "\n";
//             return cli::listingStatus(count);
//         }
//     };
//     const cli::Registration<Remind> registration;
//     } // namespace
//
// The framework answers --help (standard output, exit 0), rejects unknown options and extra
// or missing arguments (standard error, exit 2, naming them), reads --today into ctx.today for
// the commands that offer todayOption() (an impossible date is an error, exit 2), and lists the
// command with its summary in `cartuvia-cli --help`. Errors go to ctx.err as "cartuvia-cli COMMAND:
// text" through ctx.fail(), which returns kExitError. Messages, help and reports are Italian;
// option and command names are the scripts' interface and stay as they are. cli/Output.h has the
// --json line of a card and the list of positions a listing left out.
class Archive;

namespace cli {

// Exit status of every command.
constexpr int kExitOk = 0;    // done; a listing listed at least one card; check: no damage
constexpr int kExitNone = 1;  // a listing listed nothing; check: damage found
constexpr int kExitError = 2; // bad command line, unreadable archive, unwritable file
// Listings follow grep: 0 when something is listed, 1 when nothing is.
inline int listingStatus(qsizetype listed) {
    return listed > 0 ? kExitOk : kExitNone;
}

// Which exit status table the command's help ends with.
enum class ExitStyle {
    Plain,   // 0 done, 2 error
    Listing, // 0 at least one card listed, 1 none, 2 error
    Check,   // 0 sound, 1 damage found, 2 error
    Reading, // 0 at least one payment code read, 1 none, 2 error or unreadable file
    Notice,  // 0 a notification sent, 1 nothing to tell (none sent), 2 error
    Backup,  // 0 backup written, whole or restored, 1 damaged backup (nothing restored), 2 error
    Import,  // 0 new cards stored, 1 nothing new, 2 error, unreadable file or incomplete card
    Merge,   // 0 merged (or nothing to merge), 1 cards changed on both sides left, 2 error
};

struct Context {
    QString command;  // the command's name, for messages
    QString folder;   // program folder (ends with "/")
    QTextStream &out; // UTF-8 standard output
    QTextStream &err; // UTF-8 standard error
    QDate today = appclock::today(); // or the date given to --today

    // Writes "cartuvia-cli COMMAND: message" to standard error; returns kExitError.
    int fail(const QString &message);
};

struct Argument {
    QString name;        // as shown in the usage line, e.g. "N"
    QString description; // Italian, for the help
    bool optional = false;
    bool repeats = false; // the last argument only: it may be given any number of times
};

class Command {
public:
    Command(const char *name, const char *summary);
    virtual ~Command() = default;

    const QString &name() const { return m_name; }
    const QString &summary() const { return m_summary; }
    ExitStyle exitStatusStyle() const { return exitStyle; }
    // A missing folder (--folder, CARTUVIA_FOLDER) is created for the command instead of being
    // an error: the folder a backup is restored into.
    virtual bool createsMissingFolder() const { return false; }

    // The command's own help: usage line, description, arguments, options, exit status.
    QString helpText() const;
    // Parses the arguments that follow the command's name and runs it; --help prints the help.
    int execute(const QStringList &args, Context &ctx) const;

protected:
    // Called with the parsed command line, once options and argument counts are known good.
    virtual int run(const QCommandLineParser &parser, Context &ctx) const = 0;

    QString description; // help paragraph; the summary when empty
    QList<QCommandLineOption> options;
    QList<Argument> arguments;
    ExitStyle exitStyle = ExitStyle::Plain;

private:
    QString m_name;
    QString m_summary;
};

// The registered commands, sorted by name.
const std::vector<std::unique_ptr<Command>> &commands();
const Command *findCommand(const QString &name);
void registerCommand(std::unique_ptr<Command> command);

template <class C> struct Registration {
    Registration() { registerCommand(std::make_unique<C>()); }
};

// Shared options and their reading.
QCommandLineOption jsonOption();
QCommandLineOption todayOption();
// The date dd/mm/yyyy given to the option; today when the option is absent. An impossible date
// is reported (and std::nullopt returned).
std::optional<QDate> dateOption(const QCommandLineParser &parser, const QString &name, Context &ctx,
                                const QDate &fallback = appclock::today());

// "archivio illeggibile: why" (the why names the file), for an archive that did not open or
// could not be read to its end.
QString unreadableArchive(const QString &why);
QString unreadableArchive(const Archive &archive);

// A command line that draws a picture (trend --svg/--png) runs inside the graphical
// application of the charts module, since the tool itself links no graphics.
bool drawsPictures(int argc, char **argv);
int runInGraphics(int &argc, char **argv, int (*body)(int &, char **));

// The tool's own parts, used by main().
QString programName(); // "cartuvia-cli"
QString programHelp(); // the help of the whole tool
QString versionText(); // "cartuvia-cli (Cartuvia) VERSION"
// What QCommandLineParser found wrong, in Italian, naming the option.
QString parserError(const QCommandLineParser &parser);

} // namespace cli
