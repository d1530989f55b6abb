// Lays down the password store of a new installation: the initial password of the build,
// enciphered, in FOLDER/unins000.dll. An existing store is never touched, so installing again
// keeps the household's own password.
#include "BuildConfig.h"
#include "app/Crypt.h"
#include "app/PasswordStore.h"

#include <QDir>
#include <QFileInfo>
#include <cstdio>
#include <cstring>

namespace {

void usage(std::FILE *to, const char *program) {
    std::fprintf(
        to,
        "Uso: %s [--] CARTELLA\n"
        "Scrive in CARTELLA l'archivio della password di una nuova installazione di\n"
        "Cartuvia (unins000.dll, con la password iniziale cifrata). Un archivio della\n"
        "password che c'è già non viene toccato.\n\n"
        "  -h, --help     mostra questo aiuto\n"
        "  -V, --version  mostra la versione\n"
        "Uscita: 0 archivio scritto o già presente, 1 errore di scrittura, 2 uso errato.\n",
        program);
}

} // namespace

int main(int argc, char *argv[]) {
    // A folder whose name begins with a dash comes after "--"; any other word beginning with a
    // dash is an option, never taken for a folder.
    const char *named = nullptr;
    bool optionsEnd = false;
    for (int i = 1; i < argc; ++i) {
        const char *a = argv[i];
        if (!optionsEnd && std::strcmp(a, "--") == 0) {
            optionsEnd = true;
        } else if (!optionsEnd && (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0)) {
            usage(stdout, argv[0]);
            return 0;
        } else if (!optionsEnd && (std::strcmp(a, "--version") == 0 || std::strcmp(a, "-V") == 0)) {
            std::printf("cartuvia-initstore (Cartuvia) %s\n", CARTUVIA_VERSION);
            return 0;
        } else if (!optionsEnd && a[0] == '-' && a[1] != '\0') {
            std::fprintf(stderr, "%s: opzione sconosciuta: %s\n", argv[0], a);
            usage(stderr, argv[0]);
            return 2;
        } else if (named) {
            std::fprintf(stderr, "%s: una sola CARTELLA\n", argv[0]);
            usage(stderr, argv[0]);
            return 2;
        } else {
            named = a;
        }
    }
    if (!named || !*named) {
        usage(stderr, argv[0]);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(named);
    const QString store = QDir(folder).filePath(QString::fromLatin1(passwordstore::kFileName));
    if (QFileInfo::exists(store)) {
        std::printf("Archivio della password già presente, lasciato com'è: %s\n",
                    qPrintable(store));
        return 0;
    }
    if (!QDir().mkpath(folder) ||
        !passwordstore::writeValue(
            Crypt::Encrypt(passwordstore::normalise(QStringLiteral(CARTUVIA_INITIAL_PASSWORD))),
            store)) {
        std::fprintf(stderr, "Impossibile scrivere l'archivio della password %s\n",
                     qPrintable(store));
        return 1;
    }
    std::printf("Archivio della password scritto: %s\n", qPrintable(store));
    return 0;
}
