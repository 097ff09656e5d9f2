// Reads a FIFO in a thread of its own, from before anything writes into it
// until the writer closes it: a writer that needs a reader present finds one,
// and one that writes more than a pipe holds is not held up.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>

namespace kvtest {

class FifoReader {
public:
    explicit FifoReader(const std::string& path)
        : path_(path),
          fd_(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)),
          thread_([this] { Run(); }) {}
    ~FifoReader() { Finish(); }
    FifoReader(const FifoReader&) = delete;
    FifoReader& operator=(const FifoReader&) = delete;

    // Everything written, once the writing is over: a writer of our own
    // comes and goes, so the reading ends even when no writer ever came.
    std::string Finish() {
        if (thread_.joinable()) {
            const int fd = open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) close(fd);
            thread_.join();
        }
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
        return bytes_;
    }

private:
    void Run() {
        char chunk[1 << 16];
        while (fd_ >= 0) {
            // Until a writer has come and gone the FIFO reports nothing.
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, -1) < 0) continue;
            const ssize_t n = read(fd_, chunk, sizeof chunk);
            if (n > 0) {
                bytes_.append(chunk, static_cast<size_t>(n));
            } else if (n == 0 || errno != EAGAIN) {
                return;
            }
        }
    }

    std::string path_;
    int fd_;
    std::string bytes_;
    std::thread thread_;
};

}  // namespace kvtest
