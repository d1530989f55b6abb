/*
 * Loads Qt's own Italian catalogue from the first folder that has it and hands it to the
 * application.
 */
#include "app/PlatformTexts.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace platformtexts {

QStringList searchFolders() {
    return {QLibraryInfo::path(QLibraryInfo::TranslationsPath),
            QCoreApplication::applicationDirPath() + u'/' + QLatin1String(kOwnFolder)};
}

bool install(QCoreApplication &app) {
    auto *translator = new QTranslator(&app);
    for (const QString &folder : searchFolders()) {
        if (translator->load(QLatin1String(kCatalogue), folder)) {
            app.installTranslator(translator);
            return true;
        }
    }
    // Nothing was loaded, so the translator goes now instead of living on as the application's
    // child.
    delete translator;
    return false;
}

} // namespace platformtexts
