// Lays down the password store of a new installation: the initial password of the build,
// enciphered, in FOLDER/unins000.dll. An existing store is never touched, so installing again
// keeps the household's own password.
#include "BuildConfig.h"
#include "app/Crypt.h"
#include "app/PasswordStore.h"

#include <QDir>
#include <QFileInfo>
#include <cstdio>

int main(int argc, char *argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "uso: %s CARTELLA\n", argv[0]);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const QString store = QDir(folder).filePath(QString::fromLatin1(passwordstore::kFileName));
    if (QFileInfo::exists(store)) {
        std::printf("Password store kept: %s\n", qPrintable(store));
        return 0;
    }
    if (!QDir().mkpath(folder) ||
        !passwordstore::writeValue(
            Crypt::Encrypt(passwordstore::normalise(QStringLiteral(CARTUVIA_INITIAL_PASSWORD))),
            store)) {
        std::fprintf(stderr, "Cannot write the password store %s\n", qPrintable(store));
        return 1;
    }
    std::printf("Password store written: %s\n", qPrintable(store));
    return 0;
}
