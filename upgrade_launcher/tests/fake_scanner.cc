// Stands in for the suite's main application. Appends "scanner-start" with its
// arguments to the file named by KV_FAKE_SCANNER_LOG, stays alive for the
// number of milliseconds given as first argument (0 without one), then
// appends "scanner-end".
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

void log_line(const std::string& line) {
    const char* file = std::getenv("KV_FAKE_SCANNER_LOG");
    if (file == nullptr) return;
    int fd = ::open(file, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return;
    std::string text = line + "\n";
    if (::write(fd, text.data(), text.size()) < 0) {
        // Nothing to report to; the test sees the missing line.
    }
    ::close(fd);
}

}  // namespace

int main(int argc, char** argv) {
    std::string start = "scanner-start";
    for (int i = 1; i < argc; ++i) start += std::string("\t") + argv[i];
    log_line(start);
    long ms = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 0;
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    log_line("scanner-end");
    return 0;
}
