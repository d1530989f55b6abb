#include "cli/Cli.h"

#include "archive/ProgramFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <map>

namespace cli {

namespace {
struct Entry {
    QString usage;
    Handler handler;
};
std::map<QString, Entry> &registry()
{
    static std::map<QString, Entry> r;
    return r;
}
} // namespace

Registration::Registration(const char *name, const char *usage, Handler handler)
{
    registry()[QString::fromUtf8(name)] = {QString::fromUtf8(usage), std::move(handler)};
}

bool takeOption(QStringList &args, const QString &name, QString &value, bool &ok)
{
    const qsizetype i = args.indexOf(name);
    if (i < 0)
        return false;
    if (i + 1 >= args.size()) {
        ok = false;
        args.removeAt(i);
        return false;
    }
    value = args.at(i + 1);
    args.remove(i, 2);
    return true;
}

bool takeFlag(QStringList &args, const QString &name) { return args.removeAll(name) > 0; }

} // namespace cli

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout), err(stderr);
    out.setEncoding(QStringConverter::Utf8);
    err.setEncoding(QStringConverter::Utf8);
    QStringList args = app.arguments().mid(1);

    auto usage = [&]() {
        err << "usage: cartuvia-cli [--folder DIR] COMMAND [OPTIONS]\n";
        for (const auto &[name, e] : cli::registry())
            err << "  " << e.usage << "\n";
        return 2;
    };

    QString folder;
    bool ok = true;
    cli::takeOption(args, QStringLiteral("--folder"), folder, ok);
    if (!ok || args.isEmpty())
        return usage();
    if (!folder.isEmpty()) {
        if (!QFileInfo(folder).isDir()) {
            err << "cartuvia-cli: no such folder: " << folder << "\n";
            return 2;
        }
        programfolder::setPath(folder);
    }
    const QString command = args.takeFirst();
    const auto it = cli::registry().find(command);
    if (it == cli::registry().end())
        return usage();
    cli::Context ctx{programfolder::path(), args, out, err};
    return it->second.handler(ctx);
}
