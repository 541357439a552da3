#pragma once
// What the program writes is its user's alone. On POSIX systems every folder it creates is
// 0700 and every file 0600; on Windows the per-user data folder already keeps others out and
// these calls do nothing.
#include <QString>

class QFileDevice;

namespace private_files {

// Sets the process's file creation mask so that everything created from now on, by any part
// of the program (SQLite's database and journal files, backups, documents, attachments, CSV,
// the lock file), has no rights for the group or others. Called once, first thing at start.
// The user's own mask is kept for the programs this one starts (ForChild).
void restrict_new_files();

// Takes the group's and others' rights away from `dir` and everything below it (folders
// become 0700, files keep only their owner's bits). Symbolic links are neither followed nor
// changed. Throws std::runtime_error naming the item that could not be changed.
void tighten_tree(const QString& dir);

// Gives an open file owner-only rights (0600). For a QSaveFile over an existing file, which
// would otherwise carry the old file's rights over to the new one; call it after open().
// False when the rights could not be set.
bool make_private(QFileDevice& file);

// While it lives, the mask the user had before restrict_new_files(): a viewer, a browser or
// an installer started by the program creates its own files as it would without it.
class ForChild {
public:
    ForChild();
    ~ForChild();
    ForChild(const ForChild&) = delete;
    ForChild& operator=(const ForChild&) = delete;

private:
    int kept_ = -1;
};

}  // namespace private_files
