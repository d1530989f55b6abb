#include "BuildConfig.h"
#include "archive/ProgramFolder.h"
#include "app/WindowSet.h"

#include "app/PlatformTexts.h"
#include "app/StartupProbe.h"
#include "app/TfrmPassword.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QIcon>

#include <cstdio>

namespace {

void describeCommandLine(QCommandLineParser &parser, const QCommandLineOption &folder) {
    parser.setApplicationDescription(
        QStringLiteral("Cartuvia: l'archivio delle bollette pagate, con la foto della ricevuta."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption(folder);
}

} // namespace

int main(int argc, char *argv[]) {
    // Draw with the software renderer: no graphics-card acceleration.
    QCoreApplication::setAttribute(Qt::AA_UseSoftwareOpenGL);
    // The FFmpeg camera backend is quiet on machines without a camera; the user may override.
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "ffmpeg");
    const QCommandLineOption folderOption(
        QStringLiteral("folder"),
        QStringLiteral("Usa la cartella CARTELLA come cartella del programma (anche con la "
                       "variabile d'ambiente %1).")
            .arg(QLatin1String(programfolder::kEnvironmentVariable)),
        QStringLiteral("CARTELLA"));
    // A first look at the command line before the window system starts: --help, --version and
    // the choice of the folder need no screen, so they answer over a plain terminal too. Qt's
    // own options (-platform ...) are unknown here: with them, or with a faulty command line,
    // the folder is chosen after the full check on the application.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    QCommandLineParser early;
    describeCommandLine(early, folderOption);
    const bool plainCommandLine = early.parse(arguments);
    if (early.isSet(QStringLiteral("help")) || early.isSet(QStringLiteral("help-all")) ||
        early.isSet(QStringLiteral("version"))) {
        QCoreApplication textOnly(argc, argv);
        textOnly.setApplicationVersion(QStringLiteral(CARTUVIA_VERSION));
        QCommandLineParser parser;
        describeCommandLine(parser, folderOption);
        parser.process(textOnly); // prints the text and ends the process
        return 0;
    }
    const auto chooseFolder = [&folderOption](const QCommandLineParser &parser) {
        const programfolder::Choice folder = programfolder::choose(
            parser.isSet(folderOption) ? std::optional(parser.value(folderOption)) : std::nullopt);
        if (!folder.warning.isEmpty() || !folder.ok())
            std::fprintf(stderr, "cartuvia: %s\n",
                         qPrintable(folder.ok() ? folder.warning : folder.error));
        return folder.ok();
    };
    if (plainCommandLine && !chooseFolder(early))
        return 1;

    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Cartuvia"));
    app.setApplicationVersion(QStringLiteral(CARTUVIA_VERSION));
    app.setWindowIcon(QIcon(QStringLiteral(":/icons/app.svg")));
    app.setDesktopFileName(QStringLiteral(CARTUVIA_APP_ID));
    QCommandLineParser parser;
    describeCommandLine(parser, folderOption);
    parser.process(app); // ends the process on an unknown option or a missing value
    if (!plainCommandLine && !chooseFolder(parser))
        return 1;
    if (!platformtexts::install(app))
        std::fprintf(stderr,
                     "cartuvia: catalogo dei testi italiani di Qt (%s) non trovato: i pulsanti "
                     "delle finestre di dialogo restano in inglese\n",
                     platformtexts::kCatalogue);
    createWindowSet();
    StartupProbe probe;
    if (qEnvironmentVariableIsSet("CARTUVIA_STARTUP_PROBE"))
        windowSet().frmPassword->installEventFilter(&probe);
    // The login window is the main window: it is the one shown when the loop starts.
    windowSet().frmPassword->show();
    const int rc = app.exec();
    destroyWindowSet();
    return rc;
}
