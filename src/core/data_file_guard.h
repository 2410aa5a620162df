#pragma once
// The data file changed under the program by someone else: a file copied
// over ketoan.db into the same file (as a shell or a file manager copies over
// a file), while the program has it open.
//
// Such a copy keeps the file's identity (device and inode), so the engine's
// test of a file deleted, renamed or replaced (SQLITE_FCNTL_HAS_MOVED) does
// not see it, and the program's log, its cache and the index of its log
// describe pages the file no longer holds: the next save goes into the log
// over the new file, and the next checkpoint writes the old file's pages into
// it (rows missing from indexes, the copy's work lost). So every write of
// the program into the data file goes through the log-watching file-system
// layer (db::log_watching_vfs), which notes what the file is after it (its
// size and modification time, and the page holding the file's mark,
// data_file_mark, whose key is new at every save; a write and its noting
// are one step to every other connection of the program), and compares what the
// file is with that before the next write: before each checkpoint (the idle
// one, the engine's own after a commit or as the last connection closes) and
// before each save (refuse_changed_file, in the transaction guard). A file
// changed otherwise is treated as a file replaced by a rename: the save is
// refused with the engine's message of a moved file, and nothing of the
// program is written into the file again; once the program closes, its log
// is moved aside when it holds saves (IdleCheckpoint), so that the next start
// opens the file as it was copied in, whole.

#include "core/db.h"

#include <string>

#include <sys/types.h>

struct sqlite3_file;

namespace db {

// The layer's hook, as it opens a main database file `name`: its writes,
// truncations, syncs and closing are watched from now on.
void guard_data_file(sqlite3_file* file, const char* name);

// True when the data file `conn` has open was changed since the program last
// wrote it (or first opened it) by a write that was not the program's: its
// size or modification time differ from what the program's last write left,
// or the page of its mark holds what the program did not write. Once found,
// it stays so for as long as the program has the file open. False for a
// file not opened through the layer.
bool changed_outside(Connection& conn);
// The same for the file of device `device` and inode `inode`, as last found
// (the idle checkpoint, as the program closes).
bool found_changed_outside(dev_t device, ino_t inode);

// Throws storage_errors::StorageError, the message of a data file moved
// (deleted, renamed or replaced) under the program, when changed_outside.
void refuse_changed_file(Connection& conn);

}  // namespace db
