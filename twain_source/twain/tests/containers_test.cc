// Builders against hand-computed container bytes, and readers over good and
// malformed application containers.
#include "twain/containers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "test_memory.h"
#include "win32/global_memory.h"

namespace {

using namespace twain_test;
using Twain::Bool;
using Twain::Capability;
using Twain::Fix32;

// At most 65 characters are copied, so the field's last byte always stays NUL.
Twain::Str64 str64(const std::string& text) {
    Twain::Str64 s{};
    text.copy(s.data(), s.size() - 1);
    return s;
}

// This returns `text` zero-padded to `field` bytes. The text must be no longer than the field.
Bytes str_bytes(const std::string& text, std::size_t field) {
    Bytes b(field, 0);
    std::copy(text.begin(), text.end(), b.begin());
    return b;
}

using ContainersTest = CountingMemory;

// Each case pairs a builder with the Cap, ConType and exact container bytes it must produce.
struct BuiltCase {
    const char* name;
    std::function<Capability()> build;
    TW_UINT16 cap;
    TW_UINT16 con_type;
    Bytes expected;
};

TEST_F(ContainersTest, BuildersWriteTheExactBytes) {
    const BuiltCase cases[] = {
        {"int16 -1 sign-extended", [] { return Twain::make_one_value_int16(1, -1); }, 1,
         TWON_ONEVALUE, header(TWTY_INT16, {0xFFFFFFFF})},
        {"uint16 65535", [] { return Twain::make_one_value_uint16(0x101, 65535); }, 0x101,
         TWON_ONEVALUE, header(TWTY_UINT16, {65535})},
        {"bool 2 written as 1", [] { return Twain::make_one_value_bool(0x1002, Bool{2}); }, 0x1002,
         TWON_ONEVALUE, header(TWTY_BOOL, {1})},
        {"int32", [] { return Twain::make_one_value_int32(0x8801, -7); }, 0x8801, TWON_ONEVALUE,
         header(TWTY_INT32, {0xFFFFFFF9})},
        {"uint32", [] { return Twain::make_one_value_uint32(0x8107, 0x12345678); }, 0x8107,
         TWON_ONEVALUE, header(TWTY_UINT32, {0x12345678})},
        {"fix32 Whole low, Frac high",
         [] {
             // Whole -3 is the low 16 bits 0xFFFD and Frac 49152 is the high 0xC000, giving
             // 0xC000FFFD.
             return Twain::make_one_value_fix32(0x1118, Fix32{-3, 49152});
         },
         0x1118, TWON_ONEVALUE, header(TWTY_FIX32, {0xC000FFFD})},
        {"str64 whole field", [] { return Twain::make_one_value_str64(0x8805, str64("abc")); },
         0x8805, TWON_ONEVALUE, header(TWTY_STR64, {}) + str_bytes("abc", 66)},
        {"empty int32 enumeration",
         [] {
             // An empty list still gets the 14-byte header. The indexes 3 and 4 are kept although
             // there is no item.
             return Twain::make_enumeration_int32(0x8801, {{}, 3, 4});
         },
         0x8801, TWON_ENUMERATION, header(TWTY_INT32, {0, 3, 4})},
        {"int32 enumeration",
         [] {
             return Twain::make_enumeration_int32(0x8801, {{100, -200}, 1, 0});
         },
         0x8801, TWON_ENUMERATION, header(TWTY_INT32, {2, 1, 0, 100, static_cast<uint32_t>(-200)})},
        {"fix32 enumeration",
         [] {
             // Fix32{1, 32768} puts Whole 1 low and Frac 0x8000 high, giving 0x80000001.
             return Twain::make_enumeration_fix32(0x1118, {{Fix32{200, 0}, Fix32{1, 32768}}, 0, 1});
         },
         0x1118, TWON_ENUMERATION, header(TWTY_FIX32, {2, 0, 1, 200, 0x80000001})},
        {"uint16 enumeration",
         [] {
             return Twain::make_enumeration_uint16(0x101, {{0, 2, 1}, 2, 1});
         },
         0x101, TWON_ENUMERATION,
         [] {
             // header writes ItemType and then 32-bit words, while put16 appends 16-bit items.
             // This gives 14 + 3 * 2 = 20 bytes.
             Bytes b = header(TWTY_UINT16, {3, 2, 1});
             put16(b, 0), put16(b, 2), put16(b, 1);
             return b;
         }()},
        {"bool enumeration keeps a 2",
         [] {
             // Unlike the bool one-value builder, the enumeration keeps a Bool{2} as 2.
             return Twain::make_enumeration_bool(0x1159, 1, 0, {Bool::False, Bool{2}});
         },
         0x1159, TWON_ENUMERATION,
         [] {
             Bytes b = header(TWTY_BOOL, {2, 1, 0});
             put16(b, 0), put16(b, 2);
             return b;
         }()},
        {"int32 range: current before default in the arguments",
         [] { return Twain::make_range_int32(0x8801, 0, 100, 1, 50, 60); }, 0x8801, TWON_RANGE,
         header(TWTY_INT32, {0, 100, 1, 60, 50})},
        {"fix32 range",
         [] {
             // Whole -1000 is 0xFC18 in the low half. The step Fix32{0, 32768} becomes 0x80000000.
             // In the bytes, default 1 comes before current 0.
             return Twain::make_range_fix32(0x1101, Fix32{-1000, 0}, Fix32{1000, 0},
                                            Fix32{0, 32768}, Fix32{0, 0}, Fix32{1, 0});
         },
         0x1101, TWON_RANGE, header(TWTY_FIX32, {0x0000FC18, 1000, 0x80000000, 1, 0})},
        {"uint32 creator", [] { return Twain::create_enumeration_uint32(0x8104, 2, 1, 0); }, 0x8104,
         TWON_ENUMERATION, header(TWTY_UINT32, {2, 1, 0, 0, 0})},
        {"bool creator", [] { return Twain::create_enumeration_bool(0x8097, 1, 0, 0); }, 0x8097,
         TWON_ENUMERATION, header(TWTY_BOOL, {1, 0, 0}) + Bytes{0, 0}},
    };
    for (const BuiltCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each capability is dropped at the end of its iteration, so no handle may be live after
        // the loop.
        Capability cap = c.build();
        EXPECT_EQ(cap.Cap, c.cap);
        EXPECT_EQ(cap.ConType, c.con_type);
        EXPECT_EQ(bytes_of(cap.hContainer), c.expected);
    }
    EXPECT_EQ(counters().live_handles, 0);
    EXPECT_EQ(counters().lock_balance, 0);
}

// Each STR64 item takes 66 bytes: 14 + 3 * 66 = 212 in total, with item 1 at 14 + 66 = 80 and item
// 2 at 146.
TEST_F(ContainersTest, Str64EnumerationOfThreeIs212BytesWithTheSecondAt80) {
    Capability cap = Twain::make_enumeration_str64(
        0x8805, {{str64("first"), str64("second"), str64("third")}, 2, 1});
    Bytes b = bytes_of(cap.hContainer);
    ASSERT_EQ(b.size(), 212u);
    EXPECT_EQ(Bytes(b.begin(), b.begin() + 14), header(TWTY_STR64, {3, 2, 1}));
    EXPECT_EQ(Bytes(b.begin() + 80, b.begin() + 146), str_bytes("second", 66));
    EXPECT_EQ(Bytes(b.begin() + 146, b.end()), str_bytes("third", 66));
}

// Reading an application container: builds the handle, publishes it as the
// container in flight, reads through the record in place, frees it.
template <class F>
auto read_app(TW_UINT16 con_type, const Bytes& bytes, F reader) {
    // The handle is in source-manager memory, whose handles are opaque.
    TW_HANDLE h = app_container(bytes);
    TW_CAPABILITY record{0x8801, con_type, h};
    // The handle is freed in a destructor so it is freed even when the reader throws. free_later
    // is declared before the guard, so the guard is destroyed first and withdraws the handle
    // before it is freed.
    struct Free {
        TW_HANDLE h;
        ~Free() { kv_dsm_mem_free(h); }
    } free_later{h};
    Twain::ContainerInFlightGuard guard(h);
    return reader(Capability::in_place(record));
}

TEST_F(ContainersTest, ReadersTakeTheCurrentValueFromEachAcceptedContainer) {
    // There are three UINT16 items with CurrentIndex 1, so the current item is 0xFFFE.
    Bytes u16_enum = header(TWTY_UINT16, {3, 1, 0});
    put16(u16_enum, 10), put16(u16_enum, 0xFFFE), put16(u16_enum, 30);
    Bytes u8_enum = header(TWTY_UINT8, {3, 1, 0}) + Bytes{0x11, 0x22, 0x33};
    // The Current field holds 0x8001FFFF, whose low parts are read by the narrower readers below.
    Bytes range = header(TWTY_INT32, {0, 100, 1, 60, 0x8001FFFF});

    // 0xFFFFFFF6 is -10 as a signed 32-bit value.
    EXPECT_EQ(read_app(TWON_ONEVALUE, header(TWTY_INT32, {0xFFFFFFF6}), Twain::read_current_int32),
              -10);
    // A narrower item type in a one-value is read as the whole 32-bit Item.
    EXPECT_EQ(read_app(TWON_ONEVALUE, header(TWTY_UINT16, {0x00010002}), Twain::read_current_int32),
              0x00010002);
    EXPECT_EQ(read_app(TWON_RANGE, range, Twain::read_current_int32),
              static_cast<TW_INT32>(0x8001FFFF));
    EXPECT_EQ(
        read_app(TWON_ENUMERATION, header(TWTY_INT32, {2, 1, 0, 5, 6}), Twain::read_current_int32),
        6);
    // The code reader accepts a UINT32 list, and CurrentIndex 0 selects 9.
    EXPECT_EQ(read_app(TWON_ENUMERATION, header(TWTY_UINT32, {2, 0, 0, 9, 6}),
                       Twain::read_current_code32),
              9);
    // The uint16, int16 and byte readers take 0xFFFF, -1 and 0xFF from the low bytes of
    // 0x8001FFFF.
    EXPECT_EQ(read_app(TWON_RANGE, range, Twain::read_current_uint16), 0xFFFF);
    EXPECT_EQ(read_app(TWON_RANGE, range, Twain::read_current_int16), -1);
    EXPECT_EQ(read_app(TWON_RANGE, range, Twain::read_current_byte), 0xFF);
    EXPECT_EQ(read_app(TWON_ENUMERATION, u16_enum, Twain::read_current_code16), 0xFFFE);
    EXPECT_EQ(read_app(TWON_ONEVALUE, header(TWTY_UINT16, {4}), Twain::read_current_code16), 4);
    EXPECT_EQ(read_app(TWON_ENUMERATION, u8_enum, Twain::read_current_byte), 0x22);  // offset 15
    // The byte reader takes only the low byte 0x01 of the BOOL Item 0x0201.
    EXPECT_EQ(read_app(TWON_ONEVALUE, header(TWTY_BOOL, {0x0201}), Twain::read_current_byte), 0x01);

    Bytes bool_enum = header(TWTY_BOOL, {2, 1, 0});
    put16(bool_enum, 0), put16(bool_enum, 1);
    // CurrentIndex 1 selects the second item, 1, which reads as Bool::True.
    EXPECT_EQ(read_app(TWON_ENUMERATION, bool_enum, Twain::read_current_bool), Bool::True);
    EXPECT_EQ(read_app(TWON_ONEVALUE, header(TWTY_BOOL, {7}), Twain::read_current_bool), Bool{7});

    Fix32 f = read_app(TWON_ENUMERATION, header(TWTY_FIX32, {2, 1, 0, 1, 0xC000FFFD}),
                       Twain::read_current_fix32);
    EXPECT_EQ(f.Whole, -3);
    EXPECT_EQ(f.Frac, 49152);
    // 0x8000012C has Whole 0x012C = 300 in its low half and Frac 0x8000 = 32768 in its high half.
    f = read_app(TWON_RANGE, header(TWTY_FIX32, {0, 0, 0, 0, 0x8000012C}),
                 Twain::read_current_fix32);
    EXPECT_EQ(f.Whole, 300);
    EXPECT_EQ(f.Frac, 32768);
}

TEST_F(ContainersTest, StringReadersCopyTheWholeField) {
    // The bytes after the NUL at index 3 must come back too, because the reader copies the whole
    // field.
    Bytes field(256, 'x');
    field[3] = '\0';
    Twain::Str255 s =
        read_app(TWON_ONEVALUE, header(TWTY_STR255, {}) + field, Twain::read_current_str255);
    EXPECT_EQ(Bytes(s.begin(), s.end()), field);

    // CurrentIndex 1 selects the second 66-byte field.
    Bytes list = header(TWTY_STR64, {2, 1, 0}) + str_bytes("one", 66) + str_bytes("two", 66);
    Twain::Str64 t = read_app(TWON_ENUMERATION, list, Twain::read_current_str64);
    EXPECT_STREQ(t.data(), "two");
}

// An application's container in the source manager's memory is exactly as
// large as its declaration, and the source manager cannot tell that size:
// each reader must stay inside what the container's type and counts declare
// (the sanitizer build catches a byte beyond). The current item is the last.
TEST_F(ContainersTest, ReadersStayInsideAContainerExactlyAsLargeAsItDeclares) {
    struct Case {
        const char* name;
        TW_UINT16 con_type;
        Bytes bytes;
        std::function<int64_t(const Capability&)> read;
        int64_t expected;
    };
    // Every reader is wrapped to return int64_t so all the cases fit one table.
    auto as_bool = [](const Capability& c) { return int64_t(Twain::read_current_bool(c)); };
    auto i16 = [](const Capability& c) { return int64_t(Twain::read_current_int16(c)); };
    auto u16 = [](const Capability& c) { return int64_t(Twain::read_current_uint16(c)); };
    auto c16 = [](const Capability& c) { return int64_t(Twain::read_current_code16(c)); };
    auto i32 = [](const Capability& c) { return int64_t(Twain::read_current_int32(c)); };
    auto byte = [](const Capability& c) { return int64_t(Twain::read_current_byte(c)); };
    auto whole = [](const Capability& c) { return int64_t(Twain::read_current_fix32(c).Whole); };
    auto s64 = [](const Capability& c) {
        const Twain::Str64 s = Twain::read_current_str64(c);
        return int64_t(strnlen(s.data(), s.size()));
    };
    // The 14-byte header plus one 2-byte item is 16 bytes.
    Bytes bool_one = header(TWTY_BOOL, {1, 0, 0});  // one item: 16 bytes
    put16(bool_one, 1);
    // Two 2-byte items after the header make 18 bytes. CurrentIndex 1 selects 0xFFFF, which the
    // int16 reader reads as -1.
    Bytes int16_two = header(TWTY_INT16, {2, 1, 0});  // two items: 18 bytes
    put16(int16_two, 3), put16(int16_two, 0xFFFF);
    const std::vector<Case> cases = {
        {"bool enumeration of one item", TWON_ENUMERATION, bool_one, as_bool, 1},
        {"int16 enumeration, last item", TWON_ENUMERATION, int16_two, i16, -1},
        {"uint16 enumeration, last item", TWON_ENUMERATION,
         header(TWTY_UINT16, {1, 0, 0}) + Bytes{7, 0}, c16, 7},
        {"uint8 enumeration, last item", TWON_ENUMERATION,
         header(TWTY_UINT8, {3, 2, 0}) + Bytes{1, 2, 9}, byte, 9},
        {"int32 enumeration, last item", TWON_ENUMERATION, header(TWTY_INT32, {2, 1, 0, 4, 8}), i32,
         8},
        {"fix32 enumeration, last item", TWON_ENUMERATION, header(TWTY_FIX32, {2, 1, 0, 1, 2}),
         whole, 2},
        {"bool one-value", TWON_ONEVALUE, header(TWTY_BOOL, {1}), as_bool, 1},
        {"uint16 one-value", TWON_ONEVALUE, header(TWTY_UINT16, {5}), u16, 5},
        {"int32 range", TWON_RANGE, header(TWTY_INT32, {0, 9, 1, 0, 6}), i32, 6},
        {"str64 one-value", TWON_ONEVALUE, header(TWTY_STR64, {}) + str_bytes("abc", 66), s64, 3},
        {"str64 enumeration, last item", TWON_ENUMERATION,
         header(TWTY_STR64, {2, 1, 0}) + str_bytes("a", 66) + str_bytes("bcde", 66), s64, 4},
    };
    // Each container is exactly as long as its bytes, so a read past the last item would run off
    // the allocation.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(read_app(c.con_type, c.bytes, c.read), c.expected);
    }
}

// This names which exception the refusal must throw.
enum class Expect { Container, Data };
// Whether the fault shows in the container's own fields, or only against the
// size of its handle (which the source manager's opaque handles do not tell).
enum class Seen { ByCounts, BySize };
// Each case holds a malformed or refused container and the reader to run over it.
struct BadCase {
    const char* name;
    TW_UINT16 con_type;
    Bytes bytes;  // empty: the record has no handle
    std::function<void(const Capability&)> read;
    Expect expect;
    Seen seen = Seen::ByCounts;
};

// Reads each case from a container of the given memory and expects its refusal.
void expect_refused(const std::vector<BadCase>& cases, TW_HANDLE (*make)(const Bytes&),
                    void (*release)(TW_HANDLE)) {
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Empty bytes mean a record with a null handle.
        TW_HANDLE h = c.bytes.empty() ? nullptr : make(c.bytes);
        TW_CAPABILITY record{0x8801, c.con_type, h};
        {
            Twain::ContainerInFlightGuard guard(h);
            const Capability& cap = Capability::in_place(record);
            if (c.expect == Expect::Container)
                EXPECT_THROW(c.read(cap), Twain::ContainerException);
            else
                EXPECT_THROW(c.read(cap), Twain::DataException);
        }
        // A refused read must leave the application's handle in the record unchanged.
        EXPECT_EQ(handle_of(record), h);
        release(h);
    }
}

// A global-memory handle knows its own size, so the readers can refuse reads past it.
TW_HANDLE global_container(const Bytes& bytes) {
    TW_HANDLE h = kv_global_alloc(bytes.size());
    // The handle is locked and filled only when it exists and there are bytes to copy.
    if (h && !bytes.empty()) std::memcpy(kv_global_lock(h), bytes.data(), bytes.size());
    kv_global_unlock(h);
    return h;
}
void global_release(TW_HANDLE h) { kv_global_free(h); }

TEST_F(ContainersTest, MalformedOrRefusedContainersThrowAndNeverOverRead) {
    auto i32 = [](const Capability& c) { Twain::read_current_int32(c); };
    auto c16 = [](const Capability& c) { Twain::read_current_code16(c); };
    auto s64 = [](const Capability& c) { Twain::read_current_str64(c); };
    auto s255 = [](const Capability& c) { Twain::read_current_str255(c); };
    auto fix = [](const Capability& c) { Twain::read_current_fix32(c); };
    auto b = [](const Capability& c) { Twain::read_current_bool(c); };
    const std::vector<BadCase> cases = {
        {"array refused", TWON_ARRAY, header(TWTY_INT32, {1, 5}), i32, Expect::Container},
        {"unknown container type", 9, header(TWTY_INT32, {5}), i32, Expect::Container},
        {"refused type wins over a null handle", TWON_ARRAY, {}, i32, Expect::Container},
        {"enumeration without a handle", TWON_ENUMERATION, {}, i32, Expect::Data},
        {"code16 refuses a range", TWON_RANGE, header(TWTY_UINT16, {0, 9, 1, 0, 3}), c16,
         Expect::Container},
        {"CurrentIndex equal to NumItems", TWON_ENUMERATION, header(TWTY_INT32, {2, 2, 0, 1, 2}),
         i32, Expect::Container},
        {"empty enumeration", TWON_ENUMERATION, header(TWTY_INT32, {0, 0, 0}), i32,
         Expect::Container},
        {"huge CurrentIndex", TWON_ENUMERATION, header(TWTY_INT32, {0xFFFFFFFF, 0xFFFFFFF0, 0}),
         i32, Expect::Container},
        {"NumItems beyond the bytes", TWON_ENUMERATION, header(TWTY_INT32, {3, 0, 0, 1, 2}), i32,
         Expect::Container, Seen::BySize},
        {"NumItems no 32-bit allocation holds", TWON_ENUMERATION,
         header(TWTY_STR64, {0x04000000, 1, 0}) + Bytes(2 * 66, 'a'), s64, Expect::Container},
        {"one-value cut short", TWON_ONEVALUE, Bytes{2, 0, 5, 0}, i32, Expect::Container,
         Seen::BySize},
        {"no room for ItemType", TWON_ONEVALUE, Bytes{2}, i32, Expect::Container, Seen::BySize},
        {"range cut short", TWON_RANGE, header(TWTY_INT32, {0, 9, 1, 3}), i32, Expect::Container,
         Seen::BySize},
        {"string reader on a shorter item type", TWON_ONEVALUE, header(TWTY_INT32, {5}), s64,
         Expect::Container},
        {"str64 one-value of 67 bytes", TWON_ONEVALUE, header(TWTY_STR64, {}) + Bytes(65, 'a'), s64,
         Expect::Container, Seen::BySize},
        {"str255 reader on str64 items", TWON_ENUMERATION,
         header(TWTY_STR64, {4, 0, 0}) + Bytes(4 * 66, 'a'), s255, Expect::Container},
        {"int32 reader on 2-byte items", TWON_ENUMERATION,
         header(TWTY_UINT16, {4, 3, 0, 1, 2, 3, 4}), i32, Expect::Container},
        {"fix32 reader on an integer", TWON_ONEVALUE, header(TWTY_INT32, {5}), fix,
         Expect::Container},
        {"integer reader on a fix32", TWON_ONEVALUE, header(TWTY_FIX32, {5}), i32,
         Expect::Container},
        {"unknown item type", TWON_ONEVALUE, header(0x7777, {5}), b, Expect::Container},
    };
    // The source manager's handles: only what the counts tell.
    std::vector<BadCase> by_counts;
    // Only the faults visible in the containers' own fields are kept, because opaque handles do
    // not tell their size.
    for (const BadCase& c : cases)
        if (c.seen == Seen::ByCounts) by_counts.push_back(c);
    {
        SCOPED_TRACE("source manager memory");
        // This runs in source-manager memory, whose handles the readers cannot measure.
        expect_refused(by_counts, app_container, kv_dsm_mem_free);
    }
    // Global memory tells the size of every handle: everything is refused.
    Twain::reset_memory_functions();
    {
        SCOPED_TRACE("global memory");
        // After the reset, every handle's size is known, so every case must be refused.
        expect_refused(cases, global_container, global_release);
    }
    // Every refused read must have unlocked and released its handle.
    kv_dsm_memory_counters after = counters();
    EXPECT_EQ(after.live_handles, 0);
    EXPECT_EQ(after.lock_balance, 0);
}

}  // namespace
