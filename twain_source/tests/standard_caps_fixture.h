// A source opened on the simulated scanner with the standard and vendor
// handlers registered, and the expected container bytes of the replies.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

#include "capabilities/option_values.h"
#include "capabilities/standard_handlers.h"
#include "capability_fixture.h"
#include "entry/entry.h"
#include "entry/source_identity.h"
#include "twain/containers.h"
#include "twain_harness/harness.h"

namespace caps_test {

using bytes = std::vector<uint8_t>;
using Twain::Capability;
using Twain::Result;

inline void put16(bytes& b, uint16_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
inline void put32(bytes& b, uint32_t v) {
    put16(b, static_cast<uint16_t>(v));
    put16(b, static_cast<uint16_t>(v >> 16));
}
inline uint32_t fix(int16_t whole, uint16_t frac) {
    return static_cast<uint16_t>(whole) | (static_cast<uint32_t>(frac) << 16);
}

// TW_ONEVALUE: ItemType, Item (32 bits).
inline bytes one_value(uint16_t type, uint32_t item) {
    bytes b;
    put16(b, type);
    put32(b, item);
    return b;
}
// TW_ENUMERATION: ItemType, NumItems, CurrentIndex, DefaultIndex, items.
inline bytes enumeration(uint16_t type, uint32_t current, uint32_t default_index,
                         std::initializer_list<uint32_t> items) {
    const size_t width = type == TWTY_UINT16 || type == TWTY_BOOL || type == TWTY_INT16 ? 2 : 4;
    bytes b;
    put16(b, type);
    put32(b, static_cast<uint32_t>(items.size()));
    put32(b, current);
    put32(b, default_index);
    for (uint32_t item : items) width == 2 ? put16(b, static_cast<uint16_t>(item)) : put32(b, item);
    return b;
}
// TW_ONEVALUE of a TW_STR255: ItemType and the 256 bytes of the field.
inline bytes str255_value(const std::string& text) {
    bytes b;
    put16(b, TWTY_STR255);
    b.insert(b.end(), text.begin(), text.end());
    b.resize(2 + 256, 0);
    return b;
}
// TW_RANGE: ItemType, Min, Max, Step, Default, Current.
inline bytes range(uint16_t type, uint32_t min, uint32_t max, uint32_t step, uint32_t def,
                   uint32_t current) {
    bytes b;
    put16(b, type);
    for (uint32_t v : {min, max, step, def, current}) put32(b, v);
    return b;
}

// Condition codes and container types of the expected answers.
inline constexpr TW_UINT16 OK = TWCC_SUCCESS, BAD = TWCC_BADVALUE, SEQ = TWCC_SEQERROR,
                           BADOP = TWCC_CAPBADOPERATION;
inline constexpr TW_UINT16 ONE = TWON_ONEVALUE, ENUM = TWON_ENUMERATION, RANGE = TWON_RANGE;

// Option reports for the scripted scanner.
inline skanvel_sim::report at(skanvel_sim::option_value v, uint32_t flags) { return {v, flags}; }
constexpr uint32_t D = skanvel::kValueDefault, C = skanvel::kValueCurrent,
                   MIN = skanvel::kValueMinimum, MAX = skanvel::kValueMaximum,
                   STEP = skanvel::kValueStep, LIST = 0;

// An unconstrained scripted option.
inline skanvel_sim::option make_option(int32_t number, int32_t type,
                                       std::vector<skanvel_sim::report> reports) {
    return cap_test::make_option(number, type, skanvel::kConstraintNone, std::move(reports));
}

class standard_caps_test : public ::testing::Test {
protected:
    void SetUp() override { korvel::reset_process_state(); }
    void TearDown() override {
        reply = Capability();
        if (ds != nullptr) {
            TW_IDENTITY id{};
            korvel::route_to_source(&h.app(0), DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &id);
        }
        korvel::reset_process_state();
    }

    // Opens a source on the scenario and registers the handlers.
    void open(skanvel_sim::scenario s) {
        h.use_scenario(std::move(s));
        TW_ENTRYPOINT ep{};
        kv_dsm_get_entrypoint(&ep);
        korvel::route_to_source(&h.app(0), DG_CONTROL, DAT_ENTRYPOINT, MSG_SET, &ep);
        TW_IDENTITY identity = korvel::source_identity();
        ASSERT_EQ(
            korvel::route_to_source(&h.app(0), DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &identity)
                .return_code,
            TWRC_SUCCESS);
        ASSERT_EQ(korvel::process().open_sources.size(), 1u);
        ds = korvel::process().open_sources.front().get();
        // Only the standard and vendor handlers, whatever the set-up registered.
        ds->cap_maps.handlers.clear();
        ds->cap_maps.query_flags.clear();
        korvel::register_standard_capabilities(*ds);
        h.sim().log.clear();
        h.sim().writes.clear();
    }
    // Scenario with one option at getter position `getter` numbered `getter`.
    void open_with(int getter, int32_t type, std::vector<skanvel_sim::report> reports) {
        skanvel_sim::scenario s;
        s.options[getter] = make_option(getter, type, std::move(reports));
        open(std::move(s));
    }
    skanvel_sim::option& option_at(int getter) { return h.sim().scn.options[getter]; }

    // Sends msg for id through the capability maps; the reply stays in `reply`.
    Result send(TW_UINT16 msg, TW_UINT16 id) {
        reply = Capability(id);
        return ds->dispatch_capability(msg, reply);
    }
    Result set(TW_UINT16 id, Capability value) {
        reply = std::move(value);
        reply.Cap = id;
        return ds->dispatch_capability(MSG_SET, reply);
    }
    // DAT_CAPABILITY through the entry, as an application sends it.
    Result through_entry(TW_UINT16 msg, TW_CAPABILITY& cap) {
        return korvel::route_to_source(&h.app(0), DG_CONTROL, DAT_CAPABILITY, msg, &cap);
    }
    bytes container() const { return h.handle_bytes(held()); }
    // The reply's handle by value (the record is 2-byte packed).
    TW_HANDLE held() const { return static_cast<TW_HANDLE>(reply.hContainer); }
    // The raw bytes of every write, in order, to the option numbered `option`.
    std::vector<bytes> writes_to(int32_t option) const {
        std::vector<bytes> out;
        for (const auto& w : skanvel_sim::sim().writes)
            if (w.option == option) out.push_back(w.bytes);
        return out;
    }
    static bytes int_bytes(int32_t v) {
        bytes b;
        put32(b, static_cast<uint32_t>(v));
        return b;
    }
    static bytes float_bytes(float f) {
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        return int_bytes(static_cast<int32_t>(bits));
    }

    // Sends each exchange's message for `id` and compares the answer and the
    // reply container byte for byte.
    void expect_exchanges(TW_UINT16 id, const std::vector<struct exchange>& table);
    // Sends each case's MSG_SET and compares the answer and the writes.
    void expect_sets(std::span<struct set_case> cases);
    // MSG_SET through the entry with containers the handlers refuse: the
    // range `range` makes under each id of `ranged`; an empty record and an
    // array of `array_type` (`array_bytes` long) under each id of `others`.
    // Every answer is BADVALUE and nothing is written.
    void expect_bad_containers(std::initializer_list<TW_UINT16> ranged,
                               Capability (*range)(TW_UINT16 id),
                               std::initializer_list<TW_UINT16> others, TW_UINT16 array_type,
                               TW_UINT32 array_bytes) {
        for (TW_UINT16 id : ranged) {
            SCOPED_TRACE(id);
            Capability app = range(id);
            EXPECT_EQ(through_entry(MSG_SET, app).condition_code, TWCC_BADVALUE);
        }
        for (TW_UINT16 id : others) {
            SCOPED_TRACE(id);
            Capability empty(id);
            EXPECT_EQ(through_entry(MSG_SET, empty).condition_code, TWCC_BADVALUE);
            Capability array(id, TWON_ARRAY, array_type, array_bytes);
            EXPECT_EQ(through_entry(MSG_SET, array).condition_code, TWCC_BADVALUE);
        }
        EXPECT_TRUE(h.sim().writes.empty());
    }

    twain_test::twain_harness h;
    korvel::korvel_ds* ds = nullptr;
    Capability reply;
};

// One expected exchange: message, answer and the reply's id, type and bytes
// (an empty `data` expects no reply container).
struct exchange {
    TW_UINT16 msg;
    TW_UINT16 condition;  // TWCC_SUCCESS for success
    TW_UINT16 reply_id;
    TW_UINT16 con_type;
    bytes data;
};

// One MSG_SET: the value sent, the condition code answered and the bytes of
// each write to the option numbered `option`, the only writes it makes.
struct set_case {
    TW_UINT16 id;
    Capability value;
    TW_UINT16 condition;
    int32_t option;
    std::vector<bytes> written;
};

inline void standard_caps_test::expect_sets(std::span<set_case> cases) {
    for (set_case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "id 0x" << std::hex << c.id);
        h.sim().writes.clear();
        EXPECT_EQ(set(c.id, std::move(c.value)).condition_code, c.condition);
        EXPECT_EQ(writes_to(c.option), c.written);
        EXPECT_EQ(h.sim().writes.size(), c.written.size());
    }
}

inline void standard_caps_test::expect_exchanges(TW_UINT16 id, const std::vector<exchange>& table) {
    for (const exchange& e : table) {
        SCOPED_TRACE(::testing::Message()
                     << "id 0x" << std::hex << id << " msg " << std::dec << e.msg);
        const Result r = send(e.msg, id);
        EXPECT_EQ(r.condition_code, e.condition);
        EXPECT_EQ(r.return_code, e.condition == TWCC_SUCCESS ? TWRC_SUCCESS : TWRC_FAILURE);
        if (e.data.empty()) {
            EXPECT_EQ(held(), nullptr);
            continue;
        }
        EXPECT_EQ(reply.Cap, e.reply_id);
        EXPECT_EQ(reply.ConType, e.con_type);
        if (held() != nullptr)
            EXPECT_EQ(container(), e.data);
        else
            ADD_FAILURE() << "no reply container";
    }
}

}  // namespace caps_test
