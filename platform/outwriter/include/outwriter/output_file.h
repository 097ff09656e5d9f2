// Writing a finished result file without harming what its path names: the
// kit may run as root in a service, with an output path a user chose.
#pragma once

#include <string>
#include <string_view>

namespace outwriter {

// Writes `bytes` as the file at `path`, according to what the path names:
// - nothing: a new regular file, made under the name only while it is free;
// - a regular file: replaced once the new content is complete (written to a
//   file of our own beside it, created exclusively, then renamed over it);
// - a FIFO somebody reads, or a character device (a terminal, /dev/null):
//   written in place, never replaced;
// - a symbolic link, a directory, a socket, a block device or a FIFO nobody
//   reads: refused, left as it is.
// True when every byte was written. On failure a regular file or a free name
// is left as it was, and no file of our own is left behind.
bool WriteOutputFile(const std::string& path, std::string_view bytes);

}  // namespace outwriter
