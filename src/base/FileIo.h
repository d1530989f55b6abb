#pragma once
#include <QByteArray>
#include <QString>

#include <optional>
#include <sys/types.h>

// The one place where the program talks to the file system for what must be safe: reading and
// writing whole, syncing, replacing by rename, locking, opening without following links. It is
// also the platform seam: POSIX today; each function names its Windows twin, so that a Windows
// build is this file's twin and no search through the program.
//
// Descriptors are plain ints (a HANDLE on Windows). Every function keeps errno as the system
// left it on failure, so that callers can say why with errorText().
namespace fileio {

// The system's reason for errno (or for `error`), in the user's language as the C library has it.
QString errorText(int error);
QString errorText();

// Reads size bytes at offset, going on after short reads and interruptions. False on a read
// error or when the file ends first (errno 0 then).
// Windows: ReadFile with an OVERLAPPED offset, in a loop.
bool readFully(int fd, char *data, qint64 size, qint64 offset);

// Reads a whole file opened without following a link; nullopt when it cannot be opened or
// read, or is larger than `cap` bytes (errno EFBIG).
// Windows: CreateFileW with FILE_FLAG_OPEN_REPARSE_POINT, GetFileSizeEx, ReadFile.
std::optional<QByteArray> readFile(const QString &path, qint64 cap);

// Writes all of size bytes at offset (pwrite), retrying after EINTR and short writes. False at
// the first failure; a write of 0 bytes (a full disk may answer so) is a failure (ENOSPC).
// Windows: WriteFile with an OVERLAPPED offset, in a loop.
bool writeFully(int fd, const char *data, qint64 size, qint64 offset);
// The same at the descriptor's position (write), for streams: a FIFO, a device, stdout.
// Windows: WriteFile in a loop.
bool writeFully(int fd, const char *data, qint64 size);

// Data and size of the file on the disk before returning (fsync).
// Windows: FlushFileBuffers.
bool sync(int fd);
// The same for a path, opened without following a link; a folder's sync makes its renames and
// new names durable.
// Windows: FlushFileBuffers on a handle of the file; folders need no sync there (NTFS journals
// its names).
bool syncPath(const QString &path);
// Every file of the file system that holds fd on the disk (syncfs): one call after many new
// files, instead of one sync each.
// Windows: FlushFileBuffers on a handle of the volume.
bool syncFileSystem(int fd);

// Gives `from` the name `to` in one step, replacing what `to` named (rename). Both in one file
// system. A reader sees the old file or the new one, never neither.
// Windows: ReplaceFileW for a file that exists, MoveFileExW(MOVEFILE_REPLACE_EXISTING) else.
bool replace(const QString &from, const QString &to);
// Gives `from` the name `to` only if `to` names nothing (renameat2 RENAME_NOREPLACE): EEXIST
// when it does.
// Windows: MoveFileExW without MOVEFILE_REPLACE_EXISTING.
bool moveNew(const QString &from, const QString &to);
// Swaps two names in one step (renameat2 RENAME_EXCHANGE), files or folders alike, so that
// neither name is ever missing.
// Windows: ReplaceFileW with a backup file name for files (the old one lands at the backup
// name); a folder is moved aside and back with MoveFileExW.
bool exchange(const QString &a, const QString &b);

// What a name is, looked at without following a link (lstat).
// Windows: GetFileAttributesW, FILE_ATTRIBUTE_REPARSE_POINT for a link.
enum class Kind { Missing, File, Folder, Link, Other };
Kind kindOf(const QString &path);
struct Identity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const Identity &) const = default;
};
// The file a name leads to (without following a link) or a descriptor is; nullopt when missing.
// Windows: GetFileInformationByHandle (volume serial number and file index).
std::optional<Identity> identityOf(const QString &path);
std::optional<Identity> identityOf(int fd);

// Opens path without following a link in its last part (O_NOFOLLOW, ELOOP for a link) and
// never as the process's controlling terminal; close-on-exec. -1 on failure.
// Windows: CreateFileW with FILE_FLAG_OPEN_REPARSE_POINT (and a check that no reparse point
// was opened).
int openNoFollow(const QString &path, int flags, mode_t mode = 0600);
// Closes a descriptor (an interrupted close is not retried: on Linux the descriptor is gone).
// Windows: CloseHandle.
void closeFd(int fd);

// Byte-range locks that belong to the open file (open-file-description locks): they conflict
// with every other open of the file, in this process too, go with the last close of the
// descriptor, and are never dropped by closing another descriptor of the same file.
// Exclusive or shared; `waitMs` 0 tries once, else retries until that long passed. False, with
// errno EAGAIN, when another holder kept it.
// Windows: LockFileEx (LOCKFILE_EXCLUSIVE_LOCK or not, LOCKFILE_FAIL_IMMEDIATELY) / UnlockFileEx.
bool lockRange(int fd, qint64 start, qint64 length, bool exclusive, int waitMs);
void unlockRange(int fd, qint64 start, qint64 length);
// Whether some other open of the file holds a lock on the range that an exclusive one would
// meet (F_OFD_GETLK).
// Windows: LockFileEx with LOCKFILE_FAIL_IMMEDIATELY, given back at once when it was granted.
bool rangeHeldElsewhere(int fd, qint64 start, qint64 length);

} // namespace fileio
