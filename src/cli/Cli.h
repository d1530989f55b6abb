#pragma once
#include <QString>
#include <QStringList>
#include <QTextStream>
#include <functional>

// cartuvia-cli: a companion over the same core as the program, for scripts, reminders and
// backups. It never writes cards. Each subcommand registers itself from its own file.
namespace cli {

struct Context {
    QString folder;    // program folder (ends with "/")
    QStringList args;  // arguments after the subcommand
    QTextStream &out;  // UTF-8 standard output
    QTextStream &err;  // UTF-8 standard error
};

// Exit status: 0 fine, 1 the command's "found something" result, 2 error.
using Handler = std::function<int(Context &ctx)>;

struct Registration {
    Registration(const char *name, const char *usage, Handler handler);
};

// Takes "--name value" out of args; returns true when present. A missing value is an error
// reported through ok = false.
bool takeOption(QStringList &args, const QString &name, QString &value, bool &ok);
bool takeFlag(QStringList &args, const QString &name);

} // namespace cli
