// File operations with Windows semantics, and the replacement of a file in
// one step that they and the data source share.
#pragma once

#include <cstddef>
#include <string>

namespace win32 {

// The folder part of a path: "." without a slash, "/" for a file in the root.
std::string folder_of(const std::string& path);
// write() until all `size` bytes are written, again after EINTR; false on
// any other failure or a write of nothing (errno set).
bool write_all(int fd, const void* data, std::size_t size);

// MoveFile: renames `from` to `to`, never replacing an existing `to`. Across
// file systems the file is copied and the original removed; a failed copy
// leaves no partial target. False on any failure (errno set).
bool move_file(const std::string& from, const std::string& to);
// MoveFileEx with MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED |
// MOVEFILE_WRITE_THROUGH: as move_file, but an existing `to` is replaced in
// one step, so it is at every moment the old file or the whole new one.
// Across file systems, once the copy has replaced `to` the move has
// succeeded even when `from` cannot be removed (it stays, as on Windows).
// False on any other failure (errno set), `to` as it was.
bool move_file_replacing(const std::string& from, const std::string& to);
// DeleteFile: false when the file could not be removed.
bool delete_file(const std::string& path);
// Creates a new empty file with a unique name in `directory` beginning with
// `prefix` (as GetTempFileName) and returns its path; empty on failure.
std::string unique_temp_file(const std::string& directory, const std::string& prefix);

// A new file beside `target` that takes the target's place in one rename
// once complete: the target is at every moment the old file or the whole new
// one. The file gets a random name, is created exclusively (never a file or
// link someone else put there) with `mode` less the umask, and is removed
// again unless committed (errno kept).
class ReplacementFile {
public:
    static constexpr unsigned kPlainMode = 0666;  // as a plain create

    explicit ReplacementFile(const std::string& target, unsigned mode = kPlainMode);
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    bool is_open() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    // Flushes and closes the file and renames it to the target; not
    // replacing, only while no target exists. False on any failure (errno
    // set), the target as it was.
    bool commit(bool replace = true);

private:
    std::string target_, path_;
    int fd_ = -1;
    bool made_ = false;       // path_ is a file of ours
    bool committed_ = false;  // it has become the target
};

// Saves the current directory on construction (as an open descriptor, so a
// long or removed path does not matter) and restores it on destruction.
class CurrentDirectoryGuard {
public:
    CurrentDirectoryGuard();
    ~CurrentDirectoryGuard();
    CurrentDirectoryGuard(const CurrentDirectoryGuard&) = delete;
    CurrentDirectoryGuard& operator=(const CurrentDirectoryGuard&) = delete;
    bool saved() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// chdir; false on failure.
bool set_current_directory(const std::string& path);

}  // namespace win32
