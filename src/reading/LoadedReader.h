#pragma once
#include "reading/ReaderModule.h"

#include <QString>

// The reading module as the program loaded it, for the program's side of the seam only.
namespace reading {

struct LoadedModule {
    const PageReader *reader = nullptr;
    QString error; // Italian, when there is no reader
};

// Loaded once, on first use (app/Modules.h says where it is looked for).
const LoadedModule &loadedModule();

} // namespace reading
