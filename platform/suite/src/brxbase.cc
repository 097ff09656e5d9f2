// Worker threads of the BRXBase stand-in: one heap record per thread holding
// its std::thread, joined and freed by KVBase_CloseThread.
//
// The worker waits at a gate until the starting thread has stored the
// std::thread in the record: before that the record cannot tell its own
// thread from another, and a worker closing itself would free the record
// under the starting thread.
#include "suite/brxbase.h"

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>

namespace {

struct ThreadRecord {
    std::thread thread;
    std::mutex gate;
    std::condition_variable opened;
    bool stored = false;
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
            record->thread = std::thread([proc, param, record] {
                {
                    std::unique_lock<std::mutex> lock(record->gate);
                    record->opened.wait(lock, [record] { return record->stored; });
                }
                proc(record, param);
            });
        } catch (...) {
            delete record;
            return KVBASE_E_THREAD;
        }
        {
            // Notified under the lock: once the worker may run, the record may go.
            std::lock_guard<std::mutex> lock(record->gate);
            record->stored = true;
            record->opened.notify_one();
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
