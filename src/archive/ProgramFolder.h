#pragma once
#include <QString>
#include <optional>

// The program folder: every file of the program is this folder plus a fixed name, never a
// path relative to the current directory. Which folder it is for a run is decided once, by
// programfolder::choose(), for the desktop program and the command-line tool alike; tests
// point it elsewhere with setPath().
namespace programfolder {

QString path();                      // always ends with "/"
void setPath(const QString &folder); // empty restores the default (the executable's folder)
QString file(const QString &name);   // path() + name

// The password store's file name: its presence marks a portable folder, and a new folder gets
// the installed initial store under this name.
inline constexpr char kStoreFileName[] = "unins000.dll";

// The environment variable that names a folder, like --folder.
inline constexpr char kEnvironmentVariable[] = "CARTUVIA_FOLDER";

// Where a run's folder came from.
enum class Origin {
    CommandLine, // --folder DIR
    Environment, // CARTUVIA_FOLDER=DIR
    Portable,    // the executable's own folder, which holds the password store
    UserData,    // the user's data folder
};

// Whether choose() may lay down the initial password store where a folder has none. The
// desktop program does (it is the per-user installation); the command-line tool never writes.
enum class StoreSetup { LayDown, Leave };

struct Choice {
    QString folder; // the folder chosen, ending with "/"; empty when none can be used
    Origin origin = Origin::UserData;
    QString error;   // why no folder can be used (Italian, for the user); empty on success
    QString warning; // something the user should know although the folder is used (Italian)
    bool storeLaidDown = false; // the initial password store was copied in by this call

    bool ok() const { return error.isEmpty(); }
};

// The one rule that picks the program folder of a run, and points path() at it:
//  1. `requested` (the value of --folder), else CARTUVIA_FOLDER when set and not empty: that
//     folder, which must exist;
//  2. else the executable's own folder when it holds the password store (a portable folder);
//  3. else the user's data folder (userDataFolder()), created readable by its owner only.
// With StoreSetup::LayDown a folder of 1 or 3 without a password store gets a copy of the
// installed initial store (installedFile()); an existing store is never replaced, and nothing
// else is ever written into a folder.
Choice choose(const std::optional<QString> &requested, StoreSetup setup = StoreSetup::LayDown);

// ~/.local/share/Cartuvia, or the same below $XDG_DATA_HOME.
QString userDataFolder();

// A file the installation puts beside the programs' data: <executable folder>/../share/cartuvia/
// (/usr/share/cartuvia for /usr/bin/cartuvia, and the same inside a package unpacked anywhere).
QString installedFile(const QString &name);
// Tests point the installation's files elsewhere; empty restores the default.
void setInstalledFolder(const QString &folder);

// The user's guide: Guida.pdf of the program folder when it is there (a portable folder),
// else the installed one; the program folder's name when neither exists.
QString guide();

} // namespace programfolder
