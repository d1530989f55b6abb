#include "cli/Cli.h"

#include "archive/ProgramFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <cstdio>
#include <optional>

namespace {

// The options before the command belong to the tool: the folder, the help and the version.
// Everything from the command's name on is the command's own, parsed by the command.
int runTool(const QStringList &arguments, QTextStream &out, QTextStream &err) {
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    parser.addOption(QCommandLineOption(QStringLiteral("folder"), QString(), QStringLiteral("D")));
    parser.addOption(QCommandLineOption(QStringList{QStringLiteral("h"), QStringLiteral("help")}));
    parser.addOption(
        QCommandLineOption(QStringList{QStringLiteral("V"), QStringLiteral("version")}));
    const QString tool = cli::programName();
    const QString seeHelp = QStringLiteral(" (%1 --help elenca comandi e opzioni)\n").arg(tool);
    if (!parser.parse(arguments)) {
        err << tool << ": " << cli::parserError(parser) << seeHelp;
        return cli::kExitError;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        out << cli::programHelp();
        return cli::kExitOk;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        out << cli::versionText();
        return cli::kExitOk;
    }
    QStringList args = parser.positionalArguments();
    if (args.isEmpty()) {
        err << tool << ": manca il comando" << seeHelp;
        return cli::kExitError;
    }
    const QString name = args.takeFirst();
    const cli::Command *command = cli::findCommand(name);
    if (!command) {
        err << tool << ": comando sconosciuto: " << name << seeHelp;
        return cli::kExitError;
    }

    // The same rule as the desktop program's picks the folder; only import and restore write
    // into it.
    const std::optional<QString> requested =
        parser.isSet(QStringLiteral("folder"))
            ? std::optional(parser.value(QStringLiteral("folder")))
            : std::nullopt;
    // The folders made for a command that then fails go again (when still empty): a refused
    // restore leaves nothing behind.
    QStringList made;
    if (command->createsMissingFolder()) {
        const QString named = requested.value_or(
            qEnvironmentVariable(programfolder::kEnvironmentVariable));
        for (QString at = QDir::cleanPath(QFileInfo(named).absoluteFilePath());
             !named.isEmpty() && !QFileInfo::exists(at) && at != u"/";
             at = QFileInfo(at).absolutePath())
            made << at;
        if (!named.isEmpty() && !QFileInfo::exists(named) && !QDir().mkpath(named)) {
            err << tool << ": impossibile creare la cartella " << named << "\n";
            return cli::kExitError;
        }
    }
    const auto removeMade = [&made] {
        for (const QString &folder : std::as_const(made))
            QDir().rmdir(folder);
    };
    const programfolder::Choice folder =
        programfolder::choose(requested, programfolder::StoreSetup::Leave);
    if (!folder.ok()) {
        err << tool << ": " << folder.error << "\n";
        removeMade();
        return cli::kExitError;
    }
    cli::Context ctx{name, programfolder::path(), out, err};
    const int status = command->execute(args, ctx);
    if (status != cli::kExitOk)
        removeMade();
    return status;
}

int runMain(int &argc, char **argv) {
    std::optional<QCoreApplication> app;
    if (!QCoreApplication::instance())
        app.emplace(argc, argv);
    QCoreApplication::setApplicationName(cli::programName());
    QCoreApplication::setApplicationVersion(QStringLiteral(CARTUVIA_VERSION));
    QTextStream out(stdout), err(stderr);
    out.setEncoding(QStringConverter::Utf8);
    err.setEncoding(QStringConverter::Utf8);
    const int status = runTool(QCoreApplication::arguments(), out, err);
    // A listing that could not be written (a full disk, a closed pipe) is not a listing.
    out.flush();
    if (out.status() != QTextStream::Ok || std::fflush(stdout) != 0 || std::ferror(stdout)) {
        err << cli::programName() << ": scrittura sullo standard output non riuscita\n";
        return cli::kExitError;
    }
    return status;
}

} // namespace

int main(int argc, char *argv[]) {
    if (cli::drawsPictures(argc, argv))
        return cli::runInGraphics(argc, argv, runMain);
    return runMain(argc, argv);
}
