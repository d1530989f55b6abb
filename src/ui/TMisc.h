#pragma once
#include <QString>

// The shell-open routine: hands a text to the desktop's open action (no shell in between).
// Quoted texts are local paths or the mail link, unquoted ones web addresses; the result is
// ignored and nothing is reported.
class TMisc {
public:
    static void Open(const QString &sCommand);
};
