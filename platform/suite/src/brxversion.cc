// Install and removal records of the BRXVersion stand-in: one escaped,
// tab-separated line per post, appended with a single write so concurrent
// writers never interleave inside a record.
#include "suite/brxversion.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

// Made only by KVVersion_CreateMgr and freed by KVVersion_DestroyMgr. Nothing writes either field
// after creation, and post reads them without any lock.
struct KVVersionMgr {
    std::string record_file;
    bool fail_posts = false;
};

namespace {

// A literal backslash is doubled and tab, CR and LF become a backslash plus a letter. So no field
// can contain the tab separator or the line end, and the backslash of an escape is never confused
// with a literal one. Example: Odd<TAB>name becomes Odd\tname.
void append_escaped(std::string& out, std::string_view field) {
    for (char c : field) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\n':
                out += "\\n";
                break;
            default:
                out += c;
        }
    }
}

// Loops because write may accept fewer bytes than asked. A call interrupted by a signal is
// retried, and any other error returns false. An empty string returns true without calling write.
bool write_all(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// Opens and closes the file on every post, so a manager holds no descriptor between posts. A null
// desc becomes an empty field, giving a line that ends in a tab and then the newline.
int post(KVVersionMgr* mgr, const char* kind, const char* app_name, const char* desc) {
    if (mgr == nullptr || app_name == nullptr) return KVVERSION_E_INVALIDARG;
    if (mgr->fail_posts) return KVVERSION_E_REFUSED;
    try {
        std::string line = kind;
        line += '\t';
        append_escaped(line, app_name);
        line += '\t';
        append_escaped(line, desc != nullptr ? desc : "");
        line += '\n';
        // O_APPEND puts every write at the file's current end, and O_CREAT makes the file with
        // mode 0644 when it is absent. A missing directory makes open fail, and the post reports
        // KVVERSION_E_WRITE.
        int fd = ::open(mgr->record_file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (fd < 0) return KVVERSION_E_WRITE;
        bool ok = write_all(fd, line);
        // A failed close also turns the answer into KVVERSION_E_WRITE, even when every byte was
        // written.
        if (::close(fd) != 0) ok = false;
        return ok ? KVVERSION_OK : KVVERSION_E_WRITE;
    } catch (const std::bad_alloc&) {
        return KVVERSION_E_NOMEMORY;
    } catch (...) {
        return KVVERSION_E_WRITE;
    }
}

}  // namespace

// *mgr is cleared before any check, so every failure leaves it null. KV_VERSION_FAIL set to
// "create" refuses creation, and "post" gives a manager whose posts are all refused; any other
// value is ignored.
extern "C" int KVVersion_CreateMgr(KVVersionMgr** mgr) {
    if (mgr != nullptr) *mgr = nullptr;
    if (mgr == nullptr) return KVVERSION_E_INVALIDARG;
    const char* fail = std::getenv("KV_VERSION_FAIL");
    if (fail != nullptr && std::strcmp(fail, "create") == 0) return KVVERSION_E_REFUSED;
    try {
        // Owned until handed out, so a failed copy of the path frees it.
        auto made = std::make_unique<KVVersionMgr>();
        const char* file = std::getenv("KV_VERSION_RECORD_FILE");
        made->record_file =
            (file != nullptr && file[0] != '\0') ? file : KVVERSION_DEFAULT_RECORD_FILE;
        made->fail_posts = fail != nullptr && std::strcmp(fail, "post") == 0;
        *mgr = made.release();
        return KVVERSION_OK;
    } catch (...) {
        return KVVERSION_E_NOMEMORY;
    }
}

// delete of a null manager does nothing, so passing null is accepted.
extern "C" void KVVersion_DestroyMgr(KVVersionMgr* mgr) { delete mgr; }

extern "C" int KVVersion_PostInstallInfo(KVVersionMgr* mgr, const char* app_name,
                                         const char* desc) {
    return post(mgr, "install", app_name, desc);
}

extern "C" int KVVersion_PostUninstallInfo(KVVersionMgr* mgr, const char* app_name,
                                           const char* desc) {
    return post(mgr, "uninstall", app_name, desc);
}
