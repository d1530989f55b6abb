#pragma once
#include <QString>

// The shell-open routine: hands a text to the desktop's open action (no shell in between).
// Quoted texts are local paths or the mail link, unquoted ones web addresses. False when the
// desktop has no program for it (the caller may tell the user).
class TMisc {
public:
    static bool Open(const QString &sCommand);
};
