#pragma once
// Files that only their owner may read: the data folder, the database file
// and every copy of it, the attachment store, the key of the protected
// storage, the audit package. Modes are set explicitly, so the umask of the
// process does not matter.
//
// Failures raise std::filesystem::filesystem_error with the operating
// system's error.

#include <QString>

#include <cstddef>

namespace private_files {

// Creates `dir` together with every missing parent folder; each folder made
// here gets mode 0700. Folders that exist keep their mode (a folder the user
// chose stays as the user set it). Fails when a component is not a folder.
void make_dirs(const QString& dir);

// make_dirs(dir), then narrows `dir` itself to its owner (0700) when others
// have any access to it. For the program's own folders (the data folder, the
// attachment store).
void make_private_dir(const QString& dir);

// Creates an empty file of mode 0600 at `path`. Returns false, changing
// nothing, when something (even a dangling symbolic link) is there already.
bool create_private_file(const QString& path);

// Clears the group and other bits of the file or folder at `path` (a
// symbolic link is followed). Nothing is changed when they are clear.
void restrict_to_owner(const QString& path);

// make_dirs(dir), then, when the folder is the current user's (and so is a
// link at its name), narrows it to its owner (0700) and returns true. Returns
// false, changing nothing, when it or a link at its name belongs to another
// account: a folder someone else made there (in a shared folder) is his to
// empty, whatever its mode. For the program's folders inside a folder the
// user chose.
bool make_own_private_dir(const QString& dir);

// True when the folder at `path` (links followed) is the current user's, is
// writable by the current user and by no other account: the owner is the
// current user and neither the group nor others may write into it.
bool is_private_place(const QString& path);

// True when the file at `path` can only have been put there by the current
// user or by the system's administrator (root, who installs the program):
// the file (and a link at `path`, and the folder of each) belongs to one of
// them, and neither the file nor those folders can be written by any other
// account (no group or other write bit). For files the program takes from
// beside itself (an old data file, the mail sender's settings): is_private_place's
// rule, root's own installation also taken.
bool is_trusted_file(const QString& path);

// Copies the regular file `from` to a new file `to` of mode 0600, with the
// source's access and modification times. A symbolic link at `to` is never
// followed and nothing there is replaced: returns false, changing nothing,
// when something is at `to` already. A failed copy leaves no file at `to`.
bool copy_to_new_private_file(const QString& from, const QString& to);
// The same from the descriptor `source_fd` of a regular file, read from
// where it stands (`from` names it in errors); the descriptor stays open.
bool copy_to_new_private_file(int source_fd, const QString& from, const QString& to);

// Writes all `n` bytes to the descriptor, going on after interruptions;
// false (errno set) when the write fails.
bool write_all(int fd, const void* data, size_t n);

}  // namespace private_files
