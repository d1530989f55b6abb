// cartuvia-cli's own manners: help and version on standard output, errors that name what is
// wrong, and the exit status of every command, run as a script runs the tool.
#include "CliRun.h"
#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

namespace {

// Ends the errors raised before a command takes over. The blank in front and the newline are part
// of it, because standard error is compared whole.
const QString kSeeHelp = QStringLiteral(" (cartuvia-cli --help elenca comandi e opzioni)\n");

// The command names of the "Comandi:" section of the tool's help.
QStringList listedCommands(const QString &help) {
    // Takes all that follows the heading. If the heading is absent the section is empty, the loop
    // stops at its first line and the list comes back empty.
    const QString section = help.section(QStringLiteral("\nComandi:\n"), 1);
    QStringList names;
    for (const QString &line : section.split(u'\n')) {
        // A blank line closes the section, so rows of the sections after it are not taken for
        // commands.
        if (line.isEmpty())
            break;
        // A row is two blanks, the name, at least two more blanks and a description. A wrapped
        // line is indented deeper, so its third character is a blank and it does not match.
        static const QRegularExpression row(QStringLiteral("^  ([a-z-]+)  +\\S"));
        const auto m = row.match(line);
        if (m.hasMatch())
            names << m.captured(1);
    }
    return names;
}

// The option names of a help text's "Opzioni:" section ("-h", "--help", "--folder"), read off
// its rows: two blanks in, the tag, two blanks, the description.
QStringList listedOptions(const QString &help) {
    const QString section = help.section(QStringLiteral("\nOpzioni:\n"), 1);
    QStringList names;
    for (const QString &line : section.split(u'\n')) {
        if (line.isEmpty())
            break;
        // The tag ends at the first pair of blanks or at the end of the line, so a single blank
        // stays inside it: "--folder CARTELLA" is captured whole. A dash followed by a blank is
        // not an option.
        static const QRegularExpression row(QStringLiteral("^  (-[^ ].*?)(  |$)"));
        const auto m = row.match(line);
        if (!m.hasMatch())
            continue;
        // "-h, --help" gives two names, and the cut at the first blank drops the value's
        // placeholder, so "--folder CARTELLA" gives "--folder".
        for (QString tag : m.captured(1).split(QStringLiteral(", ")))
            names << tag.section(u' ', 0, 0);
    }
    // completion() sorts its words too, so the two lists can be compared whatever order the help
    // uses.
    names.sort();
    return names;
}

// The words bash's completion offers for a command line whose last word is being typed.
QStringList completion(const QString &program, const QStringList &words) {
    const QString script =
        QStringLiteral(CARTUVIA_TEST_FIXTURES "/../../packaging/cartuvia.bash-completion");
    // Quoting keeps an empty word as '' in the bash array. Unquoted it would vanish, and the index
    // passed below would point past the last word. The words themselves must not contain a single
    // quote.
    QStringList quoted;
    for (const QString &w : QStringList{program} + words)
        quoted << QStringLiteral("'") + w + QStringLiteral("'");
    // Sets by hand the variables bash gives a completion function, calls it and prints its answer
    // one word a line. The program is word 0, so the number of the other words is the index of the
    // last one: for "show" and "-" it is 2.
    const QString line = QStringLiteral("source '%1'; COMP_WORDS=(%2); COMP_CWORD=%3; _cartuvia; "
                                        "printf '%s\\n' \"${COMPREPLY[@]}\"")
                             .arg(script, quoted.join(u' '), QString::number(words.size()));
    const CliRun r = runProgram(QStringLiteral("bash"), {QStringLiteral("-c"), line});
    // The error is returned as the only offered word, so that the caller's comparison fails and
    // prints it.
    if (r.status != 0)
        return {QStringLiteral("bash failed: ") + r.err};
    // With no words offered, printf still prints one empty line; skipping empty parts turns that
    // into an empty list.
    QStringList offered = r.out.split(u'\n', Qt::SkipEmptyParts);
    offered.sort();
    return offered;
}

// The cards differ from the sample only in due date, paid mark and payment date, the fields the
// date-based rows below rely on. An unpaid card has no payment date.
TScheda card(const QString &sca, const QString &pagato, const QString &dataPag = {}) {
    TScheda c = sampleCard(1);
    c[Field::DataSca] = sca;
    c[Field::Pagato] = pagato;
    c[Field::DataPag] = dataPag;
    return c;
}

} // namespace

// The folder member is filled once and shared by the tests. Those that need an empty or a damaged
// archive make a folder of their own, because other rows depend on the shared one holding exactly
// three cards.
class TestCli : public QObject {
    Q_OBJECT

    TempProgramFolder folder;

private slots:
    void initTestCase() {
        // On 15/06/2024, the day the status rows use, card 1 is still to come and card 2 is
        // overdue. Card 3 is paid; its payment on 30/04/2024 is the only date set here that falls
        // in the April summary.
        writeCards(folder.path(), {card("20/06/2024", "No"), card("01/06/2024", "No"),
                                   card("01/05/2024", "S\u00ec", "30/04/2024")});
    }

    void helpGoesToStandardOutput_data() {
        QTest::addColumn<QString>("option");
        QTest::newRow("--help") << "--help";
        QTest::newRow("-h") << "-h";
    }
    void helpGoesToStandardOutput() {
        QFETCH(QString, option);
        const CliRun r = runCli({option});
        QCOMPARE(r.status, 0);
        // Help that was asked for is a normal result, so nothing may reach the error stream.
        QCOMPARE(r.err, QString());
        QVERIFY2(r.out.startsWith("Uso: cartuvia-cli [--folder CARTELLA] COMANDO"),
                 qPrintable(r.out));
        // The headings are matched with the newlines around them, so the same word inside a
        // sentence does not count. The last entry also requires CARTUVIA_FOLDER to be the first
        // row of its section.
        for (const char *section : {"\nOpzioni:\n", "\nComandi:\n", "\nStato d'uscita:\n",
                                    "\nVariabili d'ambiente:\n  CARTUVIA_FOLDER "})
            QVERIFY2(r.out.contains(QString::fromUtf8(section)), section);
        QVERIFY(r.out.contains("\n  --folder CARTELLA  "));
        QVERIFY(r.out.contains("\n  -V, --version  "));
        // Every command once, in name order (more may come; these must stay).
        const QStringList commands = listedCommands(r.out);
        // One comparison with a sorted copy without duplicates checks both rules: a name out of
        // order or a name listed twice makes the lists differ.
        QStringList sorted = commands;
        sorted.sort();
        sorted.removeDuplicates();
        QCOMPARE(commands, sorted);
        for (const char *name :
             {"backup", "calendar", "check", "due", "expected", "export", "import", "overdue",
              "remind", "restore", "scan", "search", "show", "summary", "trend"})
            QVERIFY2(commands.contains(QLatin1String(name)), name);
        // Each line fits a terminal and the man page made from it.
        for (const QString &line : r.out.split(u'\n'))
            QVERIFY2(line.size() <= 79, qPrintable(line));
        // The exit status table names the listings and check under 0 and 1.
        const QString exits =
            r.out.section(QStringLiteral("\nStato d'uscita:\n"), 1).simplified() + u' ';
        // The text has been reduced to single blanks, so wrapped rows read as one line and the
        // statuses " 1 " and " 2 " separate them. What comes before " 1 " belongs to status 0,
        // what lies between the two to status 1.
        const QString zero = exits.section(QStringLiteral(" 1 "), 0, 0);
        const QString one =
            exits.section(QStringLiteral(" 1 "), 1).section(QStringLiteral(" 2 "), 0, 0);
        for (const char *name : {"due", "expected", "overdue", "search", "summary", "trend"}) {
            // The name must follow a blank, a comma or the start, and end in a comma or colon.
            // Without the first condition "overdue" would satisfy the search for "due".
            QVERIFY2(zero.contains(QRegularExpression(QStringLiteral("(^|[ ,])%1[,:]").arg(name))),
                     qPrintable(zero));
            QVERIFY2(one.contains(QRegularExpression(QStringLiteral("(^|[ ,])%1[,:]").arg(name))),
                     qPrintable(one));
        }
        QVERIFY2(zero.contains("almeno una scheda elencata") &&
                     zero.contains("check: archivio integro"),
                 qPrintable(zero));
        QVERIFY2(one.contains("nessuna scheda elencata") && one.contains("check: danni trovati"),
                 qPrintable(one));
        QVERIFY2(zero.contains("remind: notifica inviata"), qPrintable(zero));
        QVERIFY2(one.contains("remind: nulla da segnalare"), qPrintable(one));
        QVERIFY2(zero.contains("import: schede nuove salvate"), qPrintable(zero));
        QVERIFY2(one.contains("import: nessuna scheda nuova"), qPrintable(one));
        QVERIFY2(zero.contains("backup, restore: copia scritta"), qPrintable(zero));
        QVERIFY2(one.contains("backup, restore: copia danneggiata"), qPrintable(one));
    }

    void versionIsTheProjectVersion() {
        const CliRun r = runCli({"--version"});
        QCOMPARE(r.status, 0);
        QCOMPARE(r.out, QStringLiteral("cartuvia-cli (Cartuvia) " CARTUVIA_VERSION "\n"));
        QCOMPARE(r.err, QString());
        // The short option is compared with the long one's output, which the lines above have
        // already checked.
        QCOMPARE(runCli({"-V"}).out, r.out);
    }

    // Completion offers exactly what --help lists: the commands, the tool's options, each
    // command's options, and the desktop program's options; no word of a wrapped line.
    void completionOffersWhatHelpLists() {
        const QString cli = QStringLiteral(CARTUVIA_CLI_PATH);
        const QString help = runCli({"--help"}).out;
        QStringList commands = listedCommands(help);
        // Guards against a help text that no longer parses: two empty lists would compare equal
        // and the test would prove nothing.
        QVERIFY(commands.size() > 5);
        commands.sort();
        // An empty word stands for a command about to be typed, so the commands are offered; a
        // single dash asks for the options instead.
        QCOMPARE(completion(cli, {""}), commands);
        QCOMPARE(completion(cli, {"-"}), listedOptions(help));
        for (const QString &command : listedCommands(help)) {
            const QStringList options = listedOptions(runCli({command, "--help"}).out);
            // As with the commands above, this keeps an empty list of options from matching an
            // empty completion.
            QVERIFY2(options.contains("--help"), qPrintable(command));
            QCOMPARE(completion(cli, {command, "-"}), options);
        }
        const QString app = QStringLiteral(CARTUVIA_APP_PATH);
        const CliRun appHelp = runProgram(app, {"--help"});
        QCOMPARE(appHelp.status, 0);
        QCOMPARE(listedOptions(appHelp.out),
                 (QStringList{"--folder", "--help", "--version", "-V", "-h"}));
        // The same completion function is called with the desktop program's path as word 0, and
        // must then offer that program's options and not the tool's.
        QCOMPARE(completion(app, {"-"}), listedOptions(appHelp.out));
    }

    // The desktop program's help is Italian throughout (none of Qt's English option texts) and
    // its version option is -V, as the tool's.
    void desktopProgramHelpAndVersion() {
        const QString app = QStringLiteral(CARTUVIA_APP_PATH);
        const CliRun help = runProgram(app, {"--help"});
        QCOMPARE(help.status, 0);
        QVERIFY2(help.out.startsWith("Uso: cartuvia [OPZIONI]\n"), qPrintable(help.out));
        // Words from the texts QCommandLineParser writes by itself. The search respects case, so
        // the Italian "Opzioni:" is not affected by "Options:".
        for (const char *english : {"Displays", "Usage", "Options:", "version information",
                                    "help-all", "commandline"})
            QVERIFY2(!help.out.contains(QLatin1String(english)), qPrintable(help.out));
        for (const QStringList &args : {QStringList{"-V"}, QStringList{"--version"}}) {
            const CliRun v = runProgram(app, args);
            QCOMPARE(v.status, 0);
            QCOMPARE(v.out, QStringLiteral("cartuvia (Cartuvia) " CARTUVIA_VERSION "\n"));
        }
    }

    // Every command the help lists answers its own --help: usage line, options, the exit
    // status it really uses.
    void everyCommandHasItsHelp() {
        // The commands come from the help itself, so a new one is tested here as soon as it is
        // listed.
        const QStringList commands = listedCommands(runCli({"--help"}).out);
        QVERIFY(!commands.isEmpty());
        // The commands whose status table must carry the common wording about listed cards,
        // checked in the loop below.
        const QStringList listings{"due", "expected", "overdue", "search", "summary"};
        for (const QString &command : commands) {
            const CliRun r = runCli({command, "--help"});
            QVERIFY2(r.status == 0, qPrintable(command));
            QVERIFY2(r.err.isEmpty(), qPrintable(command + ": " + r.err));
            QVERIFY2(r.out.startsWith("Uso: cartuvia-cli [--folder CARTELLA] " + command),
                     qPrintable(r.out));
            QVERIFY2(r.out.contains("\nOpzioni:\n") && r.out.contains("\n  -h, --help  "),
                     qPrintable(r.out));
            const QString exits = r.out.section(QStringLiteral("\nStato d'uscita:\n"), 1);
            // The multiline option lets "^" match at the start of each line. Without it only the
            // first row of the table could match, and the row for status 2 comes after others.
            QVERIFY2(exits.contains(
                         QRegularExpression("^  2  errore", QRegularExpression::MultilineOption)),
                     qPrintable(command + ": " + exits));
            // Both rows are matched as one text, newline included, so status 1 must directly
            // follow status 0.
            if (listings.contains(command))
                QVERIFY2(exits.contains("0  almeno una scheda elencata\n  1  nessuna scheda "
                                        "elencata\n"),
                         qPrintable(command + ": " + exits));
            if (command == "check")
                QVERIFY2(exits.contains("0  archivio integro\n  1  danni trovati"),
                         qPrintable(exits));
            if (command == "scan")
                QVERIFY2(exits.contains("0  almeno un codice letto\n  1  nessun codice letto\n"),
                         qPrintable(exits));
            if (command == "remind")
                QVERIFY2(exits.contains("0  notifica inviata\n  1  nulla da segnalare, nessuna "
                                        "notifica\n"),
                         qPrintable(exits));
            for (const QString &line : r.out.split(u'\n'))
                QVERIFY2(line.size() <= 79, qPrintable(command + ": " + line));
        }
    }

    // Errors of the command line: nothing on standard output, a message naming the fault,
    // exit status 2.
    void commandLineErrors_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        // The rows are built after initTestCase has run, so the folder already holds its three
        // cards.
        const QString f = folder.path();
        QTest::newRow("unknown option")
            << QStringList{"--bogus"} << "cartuvia-cli: opzione sconosciuta: --bogus" + kSeeHelp;
        QTest::newRow("unknown short option")
            << QStringList{"-x", "due"} << "cartuvia-cli: opzione sconosciuta: -x" + kSeeHelp;
        QTest::newRow("unknown command") << QStringList{"--folder", f, "frob"}
                                         << "cartuvia-cli: comando sconosciuto: frob" + kSeeHelp;
        QTest::newRow("no command") << QStringList{} << "cartuvia-cli: manca il comando" + kSeeHelp;
        QTest::newRow("folder without value")
            << QStringList{"--folder"}
            << "cartuvia-cli: manca il valore dell'opzione --folder" + kSeeHelp;
        // The folder's path with "manca" appended names nothing that exists. The command itself is
        // valid, so only the folder can be at fault, and the message has no pointer to the help.
        QTest::newRow("missing folder")
            << QStringList{"--folder", f + "manca", "due"}
            << "cartuvia-cli: la cartella «" + f + "manca» non esiste\n";
        // From here on the fault lies in what follows the command, so the message starts with the
        // command's name and does not end with kSeeHelp.
        QTest::newRow("command's unknown option")
            << QStringList{"--folder", f, "due", "--bogus"}
            << QString("cartuvia-cli due: opzione sconosciuta: --bogus\n");
        // An option is accepted only by the commands that have it: --out is refused by overdue in
        // the same words as an option that does not exist.
        QTest::newRow("option of another command")
            << QStringList{"--folder", f, "overdue", "--out", "x"}
            << QString("cartuvia-cli overdue: opzione sconosciuta: --out\n");
        QTest::newRow("missing value")
            << QStringList{"--folder", f, "due", "--today"}
            << QString("cartuvia-cli due: manca il valore dell'opzione --today\n");
        QTest::newRow("value to a flag")
            << QStringList{"--folder", f, "search", "--json=yes"}
            << QString("cartuvia-cli search: l'opzione --json non vuole un valore\n");
        // The text has the right form but February has no 31st, so the date must be checked
        // against the calendar and not only by its pattern.
        QTest::newRow("impossible date")
            << QStringList{"--folder", f, "due", "--today", "31/02/2024"}
            << QString("cartuvia-cli due: --today vuole una data esistente gg/mm/aaaa, non "
                       "\"31/02/2024\"\n");
        QTest::newRow("extra argument") << QStringList{"--folder", f, "check", "1"}
                                        << QString("cartuvia-cli check: argomento inatteso: 1\n");
        QTest::newRow("missing argument")
            << QStringList{"--folder", f, "show"}
            << QString("cartuvia-cli show: manca l'argomento N (cartuvia-cli show --help per "
                       "l'aiuto)\n");
        // The archive has three cards, so 4 is the first position past the end.
        QTest::newRow("no such card")
            << QStringList{"--folder", f, "show", "4"}
            << QString("cartuvia-cli show: nessuna scheda in posizione 4 (l'archivio ne contiene "
                       "3)\n");
        // The argument must be a number as a whole; reading only its leading digit would show card
        // 1.
        QTest::newRow("not a position")
            << QStringList{"--folder", f, "show", "1a"}
            << QString("cartuvia-cli show: N è la posizione di una scheda, 1 o più, non \"1a\"\n");
        QTest::newRow("summary without period")
            << QStringList{"--folder", f, "summary", "--to", "01/01/2024"}
            << QString("cartuvia-cli summary: manca l'opzione --from (cartuvia-cli summary "
                       "--help per l'aiuto)\n");
        // The two dates are one day apart, the smallest period that runs backwards.
        QTest::newRow("period backwards")
            << QStringList{"--folder", f, "summary", "--from", "02/01/2024", "--to", "01/01/2024"}
            << QString("cartuvia-cli summary: la fine del periodo (01/01/2024) viene prima "
                       "dell'inizio (02/01/2024)\n");
    }
    void commandLineErrors() {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        const CliRun r = runCli(args);
        // The whole message is compared first, so a failure shows what the tool said before the
        // status is looked at.
        QCOMPARE(r.err, message);
        QCOMPARE(r.out, QString());
        QCOMPARE(r.status, 2);
    }

    // The listings follow grep: 0 listed, 1 nothing listed, 2 error; check: 0 sound, 1 damage.
    void exitStatus_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("withArchive");
        QTest::addColumn<int>("status");
        const QStringList today{"--today", "15/06/2024"};
        // Before the earliest due date, 01/05/2024, so at that date no card is overdue and none is
        // yet in its notice period.
        const QStringList early{"--today", "01/01/2024"};
        QTest::newRow("due: listed") << QStringList{"due"} + today << true << 0;
        QTest::newRow("due: none") << QStringList{"due"} + early << true << 1;
        QTest::newRow("due: no archive") << QStringList{"due"} + today << false << 2;
        QTest::newRow("overdue: listed") << QStringList{"overdue"} + today << true << 0;
        QTest::newRow("overdue: none") << QStringList{"overdue"} + early << true << 1;
        QTest::newRow("overdue: no archive") << QStringList{"overdue"} << false << 2;
        // The month alone is given, and the cards due on 20/06 and 01/06/2024 fall in it.
        QTest::newRow("search: listed")
            << QStringList{"search", "--scadenza", "06/2024"} << true << 0;
        QTest::newRow("search: none") << QStringList{"search", "--note", "zzz"} << true << 1;
        QTest::newRow("search: no archive") << QStringList{"search"} << false << 2;
        QTest::newRow("summary: listed")
            << QStringList{"summary", "--from", "01/04/2024", "--to", "30/04/2024"} << true << 0;
        QTest::newRow("summary: none")
            << QStringList{"summary", "--from", "01/01/2023", "--to", "31/12/2023"} << true << 1;
        QTest::newRow("summary: no archive")
            << QStringList{"summary", "--from", "01/01/2023", "--to", "31/12/2023"} << false << 2;
        QTest::newRow("check: sound") << QStringList{"check"} << true << 0;
        QTest::newRow("check: no archive") << QStringList{"check"} << false << 2;
        QTest::newRow("show: found") << QStringList{"show", "1"} << true << 0;
        // A position that does not exist is an error, 2, and not the "nothing listed" of the
        // listings, 1.
        QTest::newRow("show: beyond the end") << QStringList{"show", "4"} << true << 2;
    }
    void exitStatus() {
        QFETCH(QStringList, args);
        QFETCH(bool, withArchive);
        QFETCH(int, status);
        TempProgramFolder empty;
        const CliRun r =
            runCli(QStringList{"--folder", withArchive ? folder.path() : empty.path()} + args);
        // The tool's error text is added to the status, because a bare number would not tell why
        // the row failed.
        QVERIFY2(r.status == status, qPrintable(QString::number(r.status) + " " + r.err));
        // A folder without an archive is an error in the tool's language, and stays empty.
        if (!withArchive) {
            // The folder option is put in front of the row's own arguments, so their first word is
            // the command named in the message.
            QVERIFY2(r.err.startsWith("cartuvia-cli " + args.first() + ": archivio illeggibile: "),
                     qPrintable(r.err));
            QVERIFY(QDir(empty.path()).isEmpty());
        }
    }

    void checkFindsDamage() {
        TempProgramFolder damaged;
        // April has 30 days, so the card can be written but its due date does not exist. The
        // result must be 1, damage found, and not 2, which stands for an archive that could not be
        // read.
        writeCards(damaged.path(), {card("31/04/2024", "No")});
        QCOMPARE(runCli({"--folder", damaged.path(), "check"}).status, 1);
    }

    // Output that cannot be written is an error, not a listing: a script must not take a full
    // disk for an empty list.
    void unwritableOutputIsAnError_data() {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("help") << QStringList{"--help"};
        QTest::newRow("listing") << QStringList{"--folder", folder.path(), "search"};
        QTest::newRow("show") << QStringList{"--folder", folder.path(), "show", "1"};
    }
    void unwritableOutputIsAnError() {
        QFETCH(QStringList, args);
        // On Linux this device accepts being opened but refuses each write as if the disk were
        // full.
        QVERIFY2(QFileInfo::exists("/dev/full"), "this test needs /dev/full");
        QProcess p;
        // The process is started directly, since its standard output has to go to the device
        // instead of being captured.
        p.setStandardOutputFile(QStringLiteral("/dev/full"));
        p.start(QStringLiteral(CARTUVIA_CLI_PATH), args);
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 2);
        // The message names the tool but no command, and is the same for the help, a listing and a
        // single card.
        QCOMPARE(QString::fromUtf8(p.readAllStandardError()),
                 QStringLiteral("cartuvia-cli: scrittura sullo standard output non riuscita\n"));
    }

    // CARTUVIA_FOLDER names the folder when --folder does not; --folder wins over it.
    void folderFromTheEnvironment() {
        TempProgramFolder empty;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("CARTUVIA_FOLDER", folder.path());
        const CliRun fromEnv = runCli({"show", "2"}, env);
        QCOMPARE(fromEnv.status, 0);
        // This is the due date of card 2 in the shared folder, which shows that the archive was
        // found through the variable.
        QVERIFY(fromEnv.out.contains("DataSca: 01/06/2024\n"));
        // The folder given by the option has no archive, so status 2 shows that it was used; had
        // the variable won, card 2 would have been shown with status 0.
        const CliRun overridden = runCli({"--folder", empty.path(), "show", "2"}, env);
        QCOMPARE(overridden.status, 2);
        // A missing folder gets the same message whether it is named by the variable or by the
        // option.
        env.insert("CARTUVIA_FOLDER", empty.path() + "manca");
        QCOMPARE(runCli({"show", "2"}, env).err,
                 "cartuvia-cli: la cartella «" + empty.path() + "manca» non esiste\n");
    }
};

QTEST_MAIN(TestCli)
#include "tst_cli.moc"
