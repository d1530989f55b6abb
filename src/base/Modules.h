#pragma once
#include <QString>
#include <QtGlobal>

// The program's loadable modules: the parts that need large libraries only some jobs use
// (reading codes from pictures, the camera, printing) are shared objects of their own, loaded
// on first use and kept for the life of the process, so that starting the programs and every
// other job costs nothing of those libraries.
//
// A module is looked for in absolute places only, never in the current folder or a search path
// from the environment: the folder a test sets, the program's own folder (the portable program
// folder and the build folder), then the installed private folder (a build setting).
namespace modules {

struct Module {
    const char *fileName; // e.g. "cartuvia_print.so"
    const char *entry;    // the one function it exports
    const char *purpose;  // for messages: "di stampa" gives "il modulo di stampa"
};

// The module's entry function; null with the reason, in Italian, in *error when the module is
// missing or does not load.
QFunctionPointer resolve(const Module &module, QString *error);

template <typename Function> Function entry(const Module &module, QString *error) {
    return reinterpret_cast<Function>(resolve(module, error));
}

// The message for a module that answers to another interface version than the program's.
QString otherVersion(const Module &module);

// Tests and benchmarks run from folders of their own: they name the folder that holds the
// built modules, tried first. An empty folder removes it.
void setFolder(const QString &folder);

} // namespace modules
