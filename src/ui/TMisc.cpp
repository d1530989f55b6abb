#include "ui/TMisc.h"

#include "ui/Seams.h"

void TMisc::Open(const QString &sCommand) {
    seams::shellOpen(sCommand);
}
