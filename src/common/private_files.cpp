/*
 * Limits files and folders to their owner by three means: the process mask for new items, a sweep
 * over existing ones, and explicit rights for one open file. restrict_new_files stores the earlier
 * mask in user_mask and ForChild applies it, so ForChild has an effect only after that call. The
 * mask belongs to the whole process: files that other threads create while a ForChild lives get
 * the user's mask too. Outside Unix the calls do nothing and make_private reports success.
 */
#include "common/private_files.h"

#include <QFile>
#include <QFileDevice>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#if defined(Q_OS_UNIX)
#include <sys/stat.h>
#endif

namespace fs = std::filesystem;

namespace private_files {

#if defined(Q_OS_UNIX)

namespace {

// The user's mask, as found at the first restrict_new_files(); -1 before it.
int user_mask = -1;

void owner_only(const fs::path& p, bool folder) {
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(p, ec);
    if (ec) throw std::runtime_error("Не удалось прочитать права: " + p.string() + ": " + ec.message());
    const fs::perms others = fs::perms::group_all | fs::perms::others_all;
    // A folder gets exactly 0700, even if its owner lacked a right; a file only loses bits: 0644
    // becomes 0600, 0755 becomes 0700, 0400 stays.
    const fs::perms wanted = folder ? fs::perms::owner_all : (st.permissions() & ~others);
    if (st.permissions() == wanted) return;
    fs::permissions(p, wanted, fs::perm_options::replace, ec);
    if (ec) throw std::runtime_error("Не удалось закрыть доступ к " + p.string() + ": " + ec.message());
}

}  // namespace

void restrict_new_files() {
    const mode_t before = ::umask(077);
    // Only the first call stores the mask; a second one would find 077 and lose the user's own.
    if (user_mask < 0) user_mask = int(before);
}

void tighten_tree(const QString& dir) {
    const fs::path root(QFile::encodeName(dir).toStdString());
    // The root comes first because listing it needs the owner's read and search rights.
    owner_only(root, true);
    std::error_code ec;
    fs::recursive_directory_iterator it(root, fs::directory_options::none, ec);
    if (ec) throw std::runtime_error("Не удалось прочитать папку " + root.string() + ": " + ec.message());
    for (const fs::recursive_directory_iterator end; it != end; it.increment(ec)) {
        if (ec) throw std::runtime_error("Не удалось прочитать папку " + root.string() + ": " + ec.message());
        const fs::file_status st = it->symlink_status(ec);
        // fs::permissions follows links, so handling one would change its target, perhaps outside
        // the folder.
        if (ec || fs::is_symlink(st)) continue;
        // The iterator enters a subfolder on the next increment, after its owner's rights were
        // restored here.
        owner_only(it->path(), fs::is_directory(st));
    }
    // A failed increment makes the iterator equal to end and leaves the loop, so its error is
    // caught here.
    if (ec) throw std::runtime_error("Не удалось прочитать папку " + root.string() + ": " + ec.message());
}

bool make_private(QFileDevice& file) {
    return file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                               QFileDevice::WriteUser);
}

ForChild::ForChild() {
    // kept_ stays -1 when no mask was stored, and the destructor then changes nothing.
    if (user_mask >= 0) kept_ = int(::umask(mode_t(user_mask)));
}

ForChild::~ForChild() {
    if (kept_ >= 0) ::umask(mode_t(kept_));
}

#else

void restrict_new_files() {}
void tighten_tree(const QString&) {}
bool make_private(QFileDevice&) { return true; }
ForChild::ForChild() = default;
ForChild::~ForChild() = default;

#endif

}  // namespace private_files
