// MoveFile, MoveFileEx (replacing), DeleteFile, GetTempFileName, the
// replacement of a file in one rename and a current-directory guard. MoveFile never replaces its
// target; rename(2) would, so the move is a rename-without-replace. Across file systems both moves
// copy under a temporary name beside the target that only appears under the target name once
// complete.
#include "win32/files.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace win32 {
namespace {

constexpr size_t kCopyChunkBytes = 1 << 16;
constexpr int kCreateAttempts = 64;      // random names tried for a replacement
constexpr unsigned kPrivateMode = 0600;  // a copy under way, until it has its mode
constexpr unsigned kPermissionBits = 07777;

// Saves errno across clean-up calls, so the caller sees the first failure.
class ErrnoKeeper {
public:
    ErrnoKeeper() : saved_(errno) {}
    ~ErrnoKeeper() { errno = saved_; }

private:
    int saved_;
};

void close_quietly(int fd) {
    ErrnoKeeper keep;
    close(fd);
}

void unlink_quietly(const std::string& path) {
    ErrnoKeeper keep;
    unlink(path.c_str());
}

// Renames without replacing; false with errno set. Falls back to link+unlink
// where the file system has no RENAME_NOREPLACE.
bool rename_no_replace(const std::string& from, const std::string& to) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return false;
    if (link(from.c_str(), to.c_str()) != 0) return false;
    unlink_quietly(from);
    return true;
}

bool copy_contents(int from, int to) {
    std::vector<char> buffer(kCopyChunkBytes);
    for (;;) {
        ssize_t n = read(from, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        if (!write_all(to, buffer.data(), static_cast<size_t>(n))) return false;
    }
}

bool move_across_file_systems(const std::string& from, const std::string& to, bool replace) {
    struct stat st;
    if (!replace && lstat(to.c_str(), &st) == 0) {
        errno = EEXIST;
        return false;
    }
    int source = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (source < 0) return false;
    if (fstat(source, &st) != 0) {
        close_quietly(source);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {  // folders and devices move only within a file system
        close(source);
        errno = EXDEV;
        return false;
    }
    ReplacementFile target(to, kPrivateMode);
    if (!target.is_open()) {
        close_quietly(source);
        return false;
    }
    const bool copied = copy_contents(source, target.fd()) &&
                        fchmod(target.fd(), st.st_mode & kPermissionBits) == 0;
    close_quietly(source);
    if (!copied || !target.commit(replace)) return false;
    if (unlink(from.c_str()) != 0) {
        // Replacing, the old target is gone already: the copy is the file now.
        if (replace) return true;
        // Otherwise the original must go, or the move did not happen: undo the copy.
        unlink_quietly(to);
        return false;
    }
    return true;
}

}  // namespace

std::string folder_of(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool write_all(int fd, const void* data, size_t size) {
    const char* next = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = write(fd, next, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        next += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool move_file(const std::string& from, const std::string& to) {
    if (rename_no_replace(from, to)) return true;
    if (errno != EXDEV) return false;
    return move_across_file_systems(from, to, false);
}

bool move_file_replacing(const std::string& from, const std::string& to) {
    if (rename(from.c_str(), to.c_str()) == 0) return true;
    if (errno != EXDEV) return false;
    return move_across_file_systems(from, to, true);
}

bool delete_file(const std::string& path) { return unlink(path.c_str()) == 0; }

std::string unique_temp_file(const std::string& directory, const std::string& prefix) {
    std::string path = (directory.empty() ? std::string(".") : directory);
    if (path.back() != '/') path += '/';
    path += prefix + "XXXXXX";
    int fd = mkostemp(path.data(), O_CLOEXEC);
    if (fd < 0) return {};
    close(fd);
    return path;
}

ReplacementFile::ReplacementFile(const std::string& target, unsigned mode) : target_(target) {
    if (target_.empty()) return;
    const std::string folder = folder_of(target_);
    for (int attempt = 0; attempt < kCreateAttempts && fd_ < 0; ++attempt) {
        uint64_t random = 0;
        if (getrandom(&random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) return;
        char leaf[32];
        std::snprintf(leaf, sizeof leaf, "/.kvxfer%016" PRIx64, random);
        path_ = folder + leaf;
        fd_ =
            open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
        if (fd_ < 0 && errno != EEXIST) return;
    }
    made_ = fd_ >= 0;
}

ReplacementFile::~ReplacementFile() {
    if (fd_ >= 0) close_quietly(fd_);
    if (made_ && !committed_) unlink_quietly(path_);
}

bool ReplacementFile::commit(bool replace) {
    if (fd_ < 0) return false;
    const bool flushed = fsync(fd_) == 0;
    const bool closed = close(fd_) == 0;
    fd_ = -1;
    if (!flushed || !closed) return false;
    committed_ =
        replace ? rename(path_.c_str(), target_.c_str()) == 0 : rename_no_replace(path_, target_);
    return committed_;
}

CurrentDirectoryGuard::CurrentDirectoryGuard() {
    fd_ = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder we may enter but not list still serves as a place to return to.
    if (fd_ < 0) fd_ = open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
}

CurrentDirectoryGuard::~CurrentDirectoryGuard() {
    if (fd_ < 0) return;
    ErrnoKeeper keep;
    (void)fchdir(fd_);
    close(fd_);
}

bool set_current_directory(const std::string& path) { return chdir(path.c_str()) == 0; }

}  // namespace win32
