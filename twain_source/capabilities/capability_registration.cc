// Capability registration of a korvel_ds: the set-up that fills both
// capability maps when a source opens, and the CAP_SUPPORTEDCAPS handler.
// (Dispatch, MSG_QUERYSUPPORT and MSG_RESETALL are the source's own
// operations, in entry/korvel_ds.cc.)
#include <algorithm>
#include <limits>
#include <new>
#include <vector>

#include "capabilities/capability_setup.h"
#include "custom_capabilities/custom_capabilities.h"
#include "twain/capability.h"
#include "twain/containers.h"

namespace korvel {

using Twain::Capability;
using Twain::Result;

void korvel_ds::setup_capabilities() { setup_capabilities_with(*this, registration_table()); }

void register_capability(korvel_ds& source, TW_UINT16 id, TW_UINT32 flags, cap_handler handler) {
    source.cap_maps.query_flags[id] = flags;
    source.cap_maps.handlers[id] = std::move(handler);
}

namespace {

void register_row(korvel_ds& source, std::span<const registration_row, kRegistrationRows> table,
                  int row) {
    const registration_row& r = table[row - 1];
    if (r.copy_of != 0) {
        const auto original = source.cap_maps.handlers.find(table[r.copy_of - 1].id);
        if (original == source.cap_maps.handlers.end()) return;  // nothing to copy yet
        cap_handler copy = original->second;
        register_capability(source, r.id, r.flags, std::move(copy));
        return;
    }
    if (r.make == nullptr) return;
    register_capability(source, r.id, r.flags, r.make(source));
}

}  // namespace

void setup_capabilities_with(korvel_ds& source,
                             std::span<const registration_row, kRegistrationRows> table) {
    source.cap_maps.query_flags.clear();
    source.cap_maps.handlers.clear();

    // Rows 1 and 2 never depend on the window; the scanner is asked has_ui
    // once, after them, and its answer decides rows 3 and 4 (ui_only) and
    // the indicators.
    register_row(source, table, 1);
    register_row(source, table, 2);
    const bool has_ui = source.device != nullptr && source.device->has_ui();
    source.scan.indicators = has_ui ? 1 : 0;
    for (int row = 3; row <= kRowsBeforeCustom; ++row) {
        if (table[row - 1].ui_only && !has_ui) continue;
        register_row(source, table, row);
    }
    setup_custom_capabilities(source);
    for (int row = kRowsBeforeCustom + 1; row <= kRegistrationRows; ++row)
        register_row(source, table, row);

    for (const legacy_alias& a : legacy_alias_table()) {
        const auto flags = source.cap_maps.query_flags.find(a.generic);
        if (flags == source.cap_maps.query_flags.end()) continue;
        const TW_UINT32 copied_flags = flags->second;
        cap_handler copy = source.cap_maps.handlers.at(a.generic);
        register_capability(source, a.alias, copied_flags, std::move(copy));
    }
}

namespace {

constexpr std::size_t kArrayHeaderBytes = 6;  // ItemType, NumItems
constexpr std::size_t kArrayNumItemsOffset = 2;

struct supported_caps_handler {
    korvel_ds* source;

    Result operator()(Twain::Msg msg, Capability& cap) const {
        if (msg != MSG_GET && msg != MSG_GETCURRENT && msg != MSG_GETDEFAULT)
            return Result::failure(TWCC_CAPBADOPERATION);
        std::vector<TW_UINT16> ids;
        ids.reserve(source->cap_maps.handlers.size());
        for (const auto& entry : source->cap_maps.handlers) ids.push_back(entry.first);
        std::sort(ids.begin(), ids.end());

        // At most 65536 distinct 16-bit ids, so the size always fits.
        const std::size_t bytes = kArrayHeaderBytes + sizeof(TW_UINT16) * ids.size();
        static_assert(kArrayHeaderBytes + sizeof(TW_UINT16) * 65536 <=
                      std::numeric_limits<TW_UINT32>::max());
        Capability reply(CAP_SUPPORTEDCAPS, TWON_ARRAY, TWTY_UINT16, static_cast<TW_UINT32>(bytes));
        {
            Twain::container_lock lock = reply.lock_array();
            lock.write(kArrayNumItemsOffset, static_cast<TW_UINT32>(ids.size()));
            lock.write_bytes(kArrayHeaderBytes, ids.data(), sizeof(TW_UINT16) * ids.size());
        }
        cap = std::move(reply);
        return Result::success();
    }
};

}  // namespace

cap_handler make_supported_caps_handler(korvel_ds& source) {
    return supported_caps_handler{&source};
}

}  // namespace korvel
