#include "outwriter/output_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace outwriter {
namespace {

constexpr int kNameAttempts = 100;
constexpr char kNameLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// A new file beside `path` under a name nobody else has, created with the
// usual permissions (the umask applies); its descriptor, or -1.
int CreateBeside(const std::string& path, std::string* name) {
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        unsigned char random[8];
        if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) return -1;
        *name = path + ".";
        for (unsigned char r : random) *name += kNameLetters[r % (sizeof kNameLetters - 1)];
        const int fd =
            open(name->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// Moves `from` to the free name `to`, never over something that appeared
// there meanwhile.
bool MoveToFreeName(const std::string& from, const std::string& to) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without that rename: a hard link is as careful.
    if (link(from.c_str(), to.c_str()) != 0) return false;
    unlink(from.c_str());
    return true;
}

bool WriteAndMove(const std::string& path, std::string_view bytes, bool replacing) {
    std::string temporary;
    const int fd = CreateBeside(path, &temporary);
    if (fd < 0) return false;
    bool ok = WriteAll(fd, bytes);
    ok = close(fd) == 0 && ok;
    if (ok && replacing) {
        // Still the regular file it was: then it may be replaced.
        struct stat now {};
        ok = lstat(path.c_str(), &now) == 0 && S_ISREG(now.st_mode) &&
             std::rename(temporary.c_str(), path.c_str()) == 0;
    } else if (ok) {
        ok = MoveToFreeName(temporary, path);
    }
    if (!ok) unlink(temporary.c_str());
    return ok;
}

bool WriteInPlace(const std::string& path, const struct stat& seen, std::string_view bytes) {
    // Without a reader a FIFO would hold the open for ever: refuse it then.
    const int fd = open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat opened {};
    bool ok = fstat(fd, &opened) == 0 && opened.st_dev == seen.st_dev &&
              opened.st_ino == seen.st_ino && (opened.st_mode & S_IFMT) == (seen.st_mode & S_IFMT);
    const int flags = ok ? fcntl(fd, F_GETFL) : -1;
    ok = ok && flags >= 0 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
    ok = ok && WriteAll(fd, bytes);
    return close(fd) == 0 && ok;
}

}  // namespace

bool WriteOutputFile(const std::string& path, std::string_view bytes) {
    if (path.empty()) return false;
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) return errno == ENOENT && WriteAndMove(path, bytes, false);
    if (S_ISREG(st.st_mode)) return WriteAndMove(path, bytes, true);
    if (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode)) return WriteInPlace(path, st, bytes);
    return false;
}

}  // namespace outwriter
