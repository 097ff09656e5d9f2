// Test support: the source manager's counting memory functions installed as
// the data source's, application containers made from bytes, and the bytes
// of a container.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "twain/memory.h"
#include "twain_dsm/dsm_control.h"

namespace twain_test {

using Bytes = std::vector<uint8_t>;

// The record's handle by value: gtest binds references, and hContainer sits
// misaligned in the 2-byte packed record.
inline TW_HANDLE handle_of(const TW_CAPABILITY& record) { return record.hContainer; }

inline kv_dsm_memory_counters counters() {
    kv_dsm_memory_counters c{};
    kv_dsm_get_memory_counters(&c);
    return c;
}

// Every test runs on the source manager's memory, as after DAT_ENTRYPOINT.
class CountingMemory : public ::testing::Test {
protected:
    void SetUp() override {
        kv_dsm_fail_allocations(0, 0);
        kv_dsm_reset_memory_counters();
        TW_ENTRYPOINT entry{};
        kv_dsm_get_entrypoint(&entry);
        Twain::install_memory_functions(entry);
    }
    void TearDown() override {
        kv_dsm_fail_allocations(0, 0);
        Twain::reset_memory_functions();
    }
};

// A container as an application would pass it: a handle of the source
// manager holding exactly these bytes. The caller frees it (kv_dsm_mem_free).
inline TW_HANDLE app_container(const Bytes& bytes) {
    TW_HANDLE h = kv_dsm_mem_allocate(static_cast<TW_UINT32>(bytes.size()));
    if (h == nullptr) return nullptr;
    void* p = kv_dsm_mem_lock(h);
    if (!bytes.empty()) std::memcpy(p, bytes.data(), bytes.size());
    kv_dsm_mem_unlock(h);
    return h;
}

inline Bytes bytes_of(TW_HANDLE h) {
    Bytes out(kv_dsm_handle_size(h));
    void* p = kv_dsm_mem_lock(h);
    if (!out.empty()) std::memcpy(out.data(), p, out.size());
    kv_dsm_mem_unlock(h);
    return out;
}

// Little-endian byte strings for hand-computed containers.
inline void put16(Bytes& b, uint16_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
inline void put32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
// A header of 16-bit ItemType followed by 32-bit fields.
inline Bytes header(uint16_t item_type, std::initializer_list<uint32_t> fields) {
    Bytes b;
    put16(b, item_type);
    for (uint32_t f : fields) put32(b, f);
    return b;
}
inline Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace twain_test
