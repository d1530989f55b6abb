#include "BuildConfig.h"
#include "archive/FolderLock.h"
#include "archive/ProgramFolder.h"
#include "app/WindowSet.h"

#include "app/PlatformTexts.h"
#include "app/StartupProbe.h"
#include "app/TfrmPassword.h"
#include "backup/TfrmCopie.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QIcon>

#include <algorithm>
#include <cstdio>

namespace {

// Qt's own help and version options speak English and use -v: both are replaced, and the help
// text is written here in the layout of cartuvia-cli's (which help2man turns into the manual).
const QCommandLineOption kHelp({QStringLiteral("h"), QStringLiteral("help")},
                               QStringLiteral("Mostra questo aiuto ed esce."));
const QCommandLineOption kVersion({QStringLiteral("V"), QStringLiteral("version")},
                                  QStringLiteral("Mostra la versione ed esce."));

void describeCommandLine(QCommandLineParser &parser, const QCommandLineOption &folder) {
    parser.addOption(kHelp);
    parser.addOption(kVersion);
    parser.addOption(folder);
}

QString optionTag(const QCommandLineOption &o) {
    QStringList names;
    for (const QString &n : o.names())
        names << (n.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + n;
    QString tag = names.join(QStringLiteral(", "));
    if (!o.valueName().isEmpty())
        tag += u' ' + o.valueName();
    return tag;
}

// The words of text in lines of at most width characters.
QStringList wrapped(const QString &text, qsizetype width) {
    QStringList lines;
    QString line;
    for (const QString &word : text.split(u' ')) {
        if (!line.isEmpty() && line.size() + 1 + word.size() > width) {
            lines << line;
            line.clear();
        }
        line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + word;
    }
    return lines << line;
}

QString helpText(const QCommandLineOption &folder) {
    constexpr qsizetype kWidth = 79;
    QString out = QStringLiteral("Uso: cartuvia [OPZIONI]\n\n"
                                 "Cartuvia: l'archivio delle bollette pagate, con la foto della "
                                 "ricevuta.\n\nOpzioni:\n");
    const QList<QCommandLineOption> options = {kHelp, kVersion, folder};
    qsizetype width = 0;
    for (const QCommandLineOption &o : options)
        width = std::max(width, optionTag(o).size());
    const QString indent(2 + width + 2, u' ');
    for (const QCommandLineOption &o : options) {
        const QString tag = optionTag(o);
        out += QStringLiteral("  ") + tag + QString(width - tag.size() + 2, u' ') +
               wrapped(o.description(), kWidth - indent.size()).join(u'\n' + indent) + u'\n';
    }
    const QStringList paragraphs = {
        QStringLiteral("La cartella dell'archivio è quella di --folder, altrimenti quella di %1, "
                       "altrimenti la cartella del programma se contiene il file delle password "
                       "unins000.dll (una cartella portatile), altrimenti la cartella dei dati "
                       "dell'utente (~/.local/share/Cartuvia).")
            .arg(QLatin1String(programfolder::kEnvironmentVariable)),
        QStringLiteral("Sono accettate anche le opzioni del sistema grafico di Qt (-platform).")};
    for (const QString &p : paragraphs)
        out += u'\n' + wrapped(p, kWidth).join(u'\n') + u'\n';
    return out;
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
    const auto answerText = [&folderOption](const QCommandLineParser &parser) {
        if (parser.isSet(kHelp))
            std::fputs(helpText(folderOption).toLocal8Bit().constData(), stdout);
        else if (parser.isSet(kVersion))
            std::printf("cartuvia (Cartuvia) %s\n", CARTUVIA_VERSION);
        else
            return false;
        return true;
    };
    if (answerText(early))
        return 0;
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
    if (answerText(parser))
        return 0;
    if (!plainCommandLine && !chooseFolder(parser))
        return 1;
    // While the program is open a restore from elsewhere must not swap the data under it.
    if (QString why; !folderlock::holdInUse(programfolder::path(), &why))
        std::fprintf(stderr, "cartuvia: %s\n", qPrintable(why));
    if (!platformtexts::install(app))
        std::fprintf(stderr,
                     "cartuvia: catalogo dei testi italiani di Qt (%s) non trovato: i pulsanti "
                     "delle finestre di dialogo restano in inglese\n",
                     platformtexts::kCatalogue);
    createWindowSet();
    watchFolderOnceShown(programfolder::path());
    StartupProbe probe;
    if (qEnvironmentVariableIsSet("CARTUVIA_STARTUP_PROBE"))
        windowSet().frmPassword->installEventFilter(&probe);
    // The login window is the main window: it is the one shown when the loop starts.
    windowSet().frmPassword->show();
    const int rc = app.exec();
    TfrmCopie::backupAtClose();
    destroyWindowSet();
    return rc;
}
