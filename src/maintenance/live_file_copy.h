#pragma once
// A byte copy of a database file that others keep writing, made without a lock so that it
// holds up none of their saves. It goes a piece at a time and stops at the first piece after a
// commit, which spoils the copy: a large file is not copied to the end for nothing.
#include <QString>
#include <functional>

namespace live_file_copy {

// Copies `source` to `target` (created private, replaced when present) with the source's
// permissions and modification time. Returns false, with `target` removed, when `stop` says so
// between two pieces or when the source's change counter (bytes 24 to 27, which each commit
// raises) moved meanwhile: the copy is then no one state of the file and need not go on. A copy
// that returns true must still be judged by the caller under a read lock. Throws TransferError
// when a file cannot be read or written.
bool copy_unless_changed(const QString& source, const QString& target, const std::function<bool()>& stop);

}  // namespace live_file_copy
