#pragma once
#include <QStringList>

// What is wrong with one stored card record: damaged bytes, and the rules the editor enforces
// when it saves. The archive check and the check of a backup's cards say the same things.
namespace cardcheck {

// Empty for a sound card; otherwise one Italian line per problem.
QStringList problems(const char *record, int currentYear);

} // namespace cardcheck
