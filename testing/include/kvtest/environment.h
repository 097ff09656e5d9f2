// What a test changes in its process, put back when it leaves (even through
// an early ASSERT): a temporary folder, an environment variable, the working
// directory.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

namespace kvtest {

// A fresh folder named <prefix>.XXXXXX in `parent` (by default $TMPDIR, or
// /tmp when that is unset), removed with everything in it. path() is empty
// when it could not be made.
class TempDir {
public:
    explicit TempDir(const std::string& prefix = "kvtest", std::string parent = "") {
        if (parent.empty()) {
            const char* tmp = getenv("TMPDIR");
            parent = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
        }
        std::string pattern = parent + "/" + prefix + ".XXXXXX";
        if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }
    std::string operator/(const std::string& name) const { return file(name); }

private:
    std::filesystem::path path_;
};

// Sets (or, given no value, unsets) one environment variable for the guard's
// lifetime.
class EnvGuard {
public:
    EnvGuard(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
        if (const char* old = getenv(name_.c_str())) saved_ = old;
        if (value)
            setenv(name_.c_str(), value->c_str(), 1);
        else
            unsetenv(name_.c_str());
    }
    ~EnvGuard() {
        if (saved_)
            setenv(name_.c_str(), saved_->c_str(), 1);
        else
            unsetenv(name_.c_str());
    }
    EnvGuard(const EnvGuard&) = delete;
    EnvGuard& operator=(const EnvGuard&) = delete;

private:
    std::string name_;
    std::optional<std::string> saved_;
};

// Puts the working directory back; given a folder, first moves into it
// (entered() says whether that worked).
class CwdGuard {
public:
    CwdGuard() : saved_(std::filesystem::current_path()) {}
    explicit CwdGuard(const std::filesystem::path& into) : CwdGuard() {
        std::error_code failed;
        std::filesystem::current_path(into, failed);
        entered_ = !failed;
    }
    ~CwdGuard() {
        std::error_code ignored;
        std::filesystem::current_path(saved_, ignored);
    }
    CwdGuard(const CwdGuard&) = delete;
    CwdGuard& operator=(const CwdGuard&) = delete;

    bool entered() const { return entered_; }

private:
    std::filesystem::path saved_;
    bool entered_ = true;
};

}  // namespace kvtest
