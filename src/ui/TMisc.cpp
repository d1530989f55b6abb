/*
 * Passes the text unchanged to seams::shellOpen(), whose hook therefore applies here too.
 */
#include "ui/TMisc.h"

#include "ui/Seams.h"

bool TMisc::Open(const QString &sCommand) {
    return seams::shellOpen(sCommand);
}
