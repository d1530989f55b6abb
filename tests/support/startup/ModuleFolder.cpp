// Every test program finds the program's modules (camera, printing, reading codes) where the
// build puts them: test programs run from folders of their own, not the programs' folder.
#include "base/Modules.h"

#include <QCoreApplication>

namespace {
void useBuiltModules() {
    modules::setFolder(QStringLiteral(CARTUVIA_MODULE_BUILD_DIR));
}
} // namespace
Q_COREAPP_STARTUP_FUNCTION(useBuiltModules)
