// A scanner library that loads only with its own folder as the current
// directory. It binds like the real one and refuses every open with 0x10D,
// an answer that tells the test the library was loaded and called.
#include <cstdint>

#include "skanvel/scanner_device.h"

extern "C" int cwd_dependency_answer();

#define CWD_EXPORT extern "C" __attribute__((visibility("default")))

CWD_EXPORT int32_t initialize(int32_t) { return 0; }
CWD_EXPORT int32_t uninitialize(int32_t) { return 0; }
CWD_EXPORT int32_t is_scanner_online(uint32_t) { return 1; }
CWD_EXPORT int32_t open_scanner(uint32_t, skanvel::scanner_device** device) {
    if (device) *device = nullptr;
    return cwd_dependency_answer();
}
