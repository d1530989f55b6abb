#include "cli/Cli.h"

#include "archive/Archive.h"

namespace {

// Prints one card's 25 fields, one "Field: value" line each, as the editor would show them.
int runShow(cli::Context &ctx) {
    bool ok = false;
    const qint64 position = ctx.args.size() == 1 ? ctx.args.first().toLongLong(&ok) : 0;
    if (!ok || position < 1) {
        ctx.err << "usage: cartuvia-cli [--folder DIR] show N   (N: a card position, 1 or more)\n";
        return 2;
    }
    // Read only: a folder without an archive is an error, not a new empty file.
    Archive archive(ctx.folder, Archive::Mode::ReadOnly);
    if (!archive.open()) {
        ctx.err << "cartuvia-cli show: cannot read the archive " << archive.path() << ": "
                << archive.errorString() << "\n";
        return 2;
    }
    const auto count = archive.count();
    if (!count) {
        ctx.err << "cartuvia-cli show: " << archive.errorString() << "\n";
        return 2;
    }
    if (position > *count) {
        ctx.err << "cartuvia-cli show: no card at position " << position << " (the archive holds "
                << *count << (*count == 1 ? " card)\n" : " cards)\n");
        return 2;
    }
    const auto card = archive.readCard(position);
    if (!card) {
        ctx.err << "cartuvia-cli show: " << archive.errorString() << "\n";
        return 2;
    }
    for (int i = 0; i < kFieldCount; ++i)
        ctx.out << fieldSpec(i).name << ": " << card->fields[i] << "\n";
    return 0;
}

const cli::Registration registration("show", "show N", runShow);

} // namespace
