#pragma once
// A byte copy of a database file that others keep writing, made so that it holds up none of
// their saves: no lock is taken, the copy goes in pieces, and each stretch written is flushed
// to the disk and let go of in the page cache before the next. A large copy left to the
// system's own flushing piles up unwritten pages that each save's sync then waits for, and
// pushes the live file's pages out of the cache.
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
