#pragma once
#include <QString>

#include <zip.h>

namespace backup {

// A file for libzip to read, read past the page cache (O_DIRECT) in large pieces, the next
// piece read on a thread of its own while libzip checks the one before: a backup of
// gigabytes is read at the disk's speed, and pushes nothing else out of the cache. Null, with
// `error` set, when the file cannot be opened; libzip frees the source it is given.
zip_source_t *directFileSource(const QString &path, zip_error_t *error);

} // namespace backup
