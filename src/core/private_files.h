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

#include <sys/stat.h>
#include <sys/types.h>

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

// make_dirs(dir), then true when the folder and a link at its name belong to
// this account or to root (who installs the program and mounts the disks),
// changing nothing: a folder another account made there (in a shared
// folder) is his to empty or fill, whatever its mode. The automatic-backup
// folder and its safety sub-folder follow this rule.
bool make_trusted_dir(const QString& dir);

// True when an account other than the current one belongs to the group
// `gid`, as its own group or as a member; an unknown group counts as having
// one. A group that holds the current user alone (the group of his own name
// on most desktops) gives no other account a right.
bool group_has_other_member(gid_t gid);
// True when another account may write into the file or folder `st`
// describes: others may, or its group may and has another member.
bool others_may_write(const struct stat& st);

// True when the folder at `path` (links followed) is the current user's, is
// writable by the current user and by no other account: the owner is the
// current user, others may not write into it, nor its group when the group
// has another member.
bool is_private_place(const QString& path);

// True when the file at `path` can only have been put there by the current
// user or by the system's administrator (root, who installs the program):
// the file (and a link at `path`, and the folder of each) belongs to one of
// them, and neither the file nor those folders can be written by any other
// account (others_may_write). For files the program takes from beside itself
// (an old data file, the mail sender's settings): is_private_place's rule,
// root's own installation also taken.
bool is_trusted_file(const QString& path);

// A descriptor closed when it goes.
class UniqueFd {
public:
    explicit UniqueFd(int fd = -1) : fd_(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset(int fd = -1);

private:
    int fd_;
};

// What open_folder refused on the way: the path of the link or the folder,
// and which it was.
struct RefusedOnPath {
    QString path;
    bool link = false;
};

// Opens the folder `dir` (an absolute or relative path) one name at a time
// from the root, so that each name is looked at where it is opened. A
// symbolic link on the way is followed only when it belongs to this account
// or to root, or when it stands in a folder no other account may write
// (others_may_write): a link another account put in a shared folder (his
// "BaoCao" pointing at a private folder of the user) is refused. So is a
// folder of another account (not root) that stands in a folder others may
// write: one he put in place of the user's own there reaches his hands with
// what is written into it. `refused` names what was refused. Returns the
// folder's descriptor (for the *at calls), or an empty one with errno set
// (ELOOP for a refused link, EACCES for a refused folder).
UniqueFd open_folder(const QString& dir, RefusedOnPath* refused = nullptr);

// Makes the folder `name` inside the folder `parent_fd` new (never one that
// is there, nor through a link), of this account alone (0700), and returns
// its descriptor; an empty one with errno set (EEXIST when something has the
// name already).
UniqueFd make_new_private_dir(int parent_fd, const QString& name);

// Creates the new file `name` inside the folder `dir_fd` (never one that is
// there, nor through a link) with the mode `mode` less the umask, and returns
// its descriptor open for writing; an empty one with errno set (EEXIST when
// something has the name already).
UniqueFd create_new_file_at(int dir_fd, const QString& name, mode_t mode);

// Moves `from` in the folder `from_dir` to `to` in the folder `to_dir`
// without replacing anything there: false, moving nothing, when something
// (even a dangling link) has the name `to`. Fails (filesystem_error, naming
// `shown`) on any other error.
bool move_without_replacing(int from_dir, const QString& from, int to_dir, const QString& to, const QString& shown);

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
