// Worker threads of the BRXBase stand-in: one heap record per thread holding
// its std::thread, joined and freed by KVBase_CloseThread.
#include "suite/brxbase.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>

namespace {

struct ThreadRecord {
    std::thread thread;
};

bool start_refused() {
    const char* v = std::getenv("KV_BRXBASE_FAIL_THREAD");
    return v != nullptr && v[0] != '\0' && std::strcmp(v, "0") != 0;
}

}  // namespace

extern "C" int KVBase_OpenThread(KVBase_ThreadProc proc, void* param, KVBase_Thread* handle) {
    if (handle != nullptr) *handle = nullptr;
    if (proc == nullptr || handle == nullptr) return KVBASE_E_INVALIDARG;
    if (start_refused()) return KVBASE_E_THREAD;
    try {
        auto* record = new ThreadRecord;
        try {
            record->thread = std::thread([proc, param, record] { proc(record, param); });
        } catch (...) {
            delete record;
            return KVBASE_E_THREAD;
        }
        *handle = record;
        return KVBASE_OK;
    } catch (...) {
        return KVBASE_E_THREAD;
    }
}

extern "C" int KVBase_CloseThread(KVBase_Thread handle) {
    if (handle == nullptr) return KVBASE_OK;
    auto* record = static_cast<ThreadRecord*>(handle);
    if (record->thread.get_id() == std::this_thread::get_id()) return KVBASE_E_SELF;
    try {
        if (record->thread.joinable()) record->thread.join();
    } catch (...) {
        // join only fails for a thread that is not joinable or is this one,
        // both ruled out above; free the record anyway.
    }
    delete record;
    return KVBASE_OK;
}
