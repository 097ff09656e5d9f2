// Test module: frees handles it did not make, as an application does.
#include "win32/global_memory.h"

extern "C" __attribute__((visibility("default"))) KvGlobalHandle kvtest_module_free(
    KvGlobalHandle h) {
    return kv_global_free(h);
}
extern "C" __attribute__((visibility("default"))) void* kvtest_module_lock(KvGlobalHandle h) {
    return kv_global_lock(h);
}
