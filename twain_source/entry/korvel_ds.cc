// The data source object: destruction, the MSG_ENABLEDS test across sources
// and the capability operations, which answer through the capability maps.
#include "entry/korvel_ds.h"

#include <algorithm>
#include <vector>

#include "custom_capabilities/custom_capabilities.h"
#include "entry/entry.h"
#include "scanner/event_watcher.h"
#include "twain/containers.h"

namespace korvel {

using Twain::Result;

korvel_ds::~korvel_ds() {
    // Unloading, or the last reference gone: the watcher goes before the
    // device it polls.
    stop_event_watcher(*this);
    reap_event_watcher(*this);
    flow.reset();
    if (device != nullptr) {
        skanvel::scanner_device* d = device;
        device = nullptr;
        d->release();
    }
    // An image of an unfinished memory transfer would otherwise stay
    // referenced in the scanner library for the rest of the process.
    if (progress.kept_image != nullptr) {
        skanvel::scanned_image* image = progress.kept_image;
        progress.kept_image = nullptr;
        image->release();
    }
    // The members then go, the capability maps last: query flags, then handlers.
}

bool korvel_ds::enable_blocked() const {
    std::lock_guard<std::mutex> guard(process().list_lock);
    for (const auto& source : process().open_sources) {
        if (source->state >= Twain::kStateEnabled && source->state <= Twain::kStateTransferring)
            return true;
    }
    return false;
}

namespace {

constexpr std::size_t kEnumerationNumItems = 2;  // after ItemType

bool is_empty_enumeration(const Twain::Capability& cap) {
    if (cap.ConType != TWON_ENUMERATION || cap.hContainer == nullptr) return false;
    return cap.lock_enumeration().read<TW_UINT32>(kEnumerationNumItems) == 0;
}

}  // namespace

// A handler registered under a second id (a legacy alias, ICAP_YRESOLUTION,
// 0x8106) builds its reply under the id it was written for; the application
// gets it under the id it asked for. An option for which the device gives no
// list is answered with its current value: an enumeration of nothing would
// leave the application without a value to show or choose.
Result korvel_ds::dispatch_capability(Twain::Msg msg, Twain::Capability& cap) {
    const TW_UINT16 asked = cap.Cap;
    const auto handler = cap_maps.handlers.find(asked);
    if (handler == cap_maps.handlers.end()) return Result::failure(TWCC_CAPUNSUPPORTED);
    const Result result = handler->second(msg, cap);
    if (msg == MSG_GET && result.return_code == TWRC_SUCCESS && is_empty_enumeration(cap)) {
        Twain::Capability current(asked);
        const Result got = handler->second(MSG_GETCURRENT, current);
        if (got.return_code == TWRC_SUCCESS && current.hContainer != nullptr)
            cap = std::move(current);
    }
    cap.Cap = asked;
    return result;
}

Result korvel_ds::capability_get(pTW_IDENTITY, TW_CAPABILITY& cap) {
    return dispatch_capability(MSG_GET, Twain::Capability::in_place(cap));
}
Result korvel_ds::capability_get_current(pTW_IDENTITY, TW_CAPABILITY& cap) {
    return dispatch_capability(MSG_GETCURRENT, Twain::Capability::in_place(cap));
}
Result korvel_ds::capability_get_default(pTW_IDENTITY, TW_CAPABILITY& cap) {
    return dispatch_capability(MSG_GETDEFAULT, Twain::Capability::in_place(cap));
}
Result korvel_ds::capability_reset(pTW_IDENTITY, TW_CAPABILITY& cap) {
    return dispatch_capability(MSG_RESET, Twain::Capability::in_place(cap));
}
Result korvel_ds::capability_set(pTW_IDENTITY, TW_CAPABILITY& cap) {
    return dispatch_capability(MSG_SET, Twain::Capability::in_place(cap));
}

// Answered from the flags alone: 0 for an id without an entry.
Result korvel_ds::capability_query_support(pTW_IDENTITY, TW_CAPABILITY& cap) {
    const auto flags = cap_maps.query_flags.find(cap.Cap);
    const TW_INT32 answer =
        flags == cap_maps.query_flags.end() ? 0 : static_cast<TW_INT32>(flags->second);
    Twain::Capability::in_place(cap) = Twain::make_one_value_int32(cap.Cap, answer);
    return Result::success();
}

int32_t korvel_ds::write_device_option(int32_t option, const void* value) {
    if (cap_maps.options_reset && cap_maps.options_reset->count(option) != 0) return 0;
    const int32_t answer = device->set_option_value(option, value);
    if (cap_maps.options_reset && answer == 0) cap_maps.options_reset->insert(option);
    return answer;
}

// Read-only ids are skipped; a handler's failure does not stop the walk.
// Several ids may reach one device option (a standard capability, its
// generated custom id, a legacy alias): each option takes one default, the
// device's own. The generated custom ids, which write the default the device
// reports, go first; every other id follows in ascending order.
Result korvel_ds::capability_reset_all(pTW_IDENTITY) {
    std::vector<TW_UINT16> order;
    for (int group = 0; group < kCustomGroups; ++group) order.push_back(custom_member_of(group).id);
    std::vector<TW_UINT16> others;
    for (const auto& [id, flags] : cap_maps.query_flags) {
        if (std::find(order.begin(), order.end(), id) == order.end()) others.push_back(id);
    }
    std::sort(others.begin(), others.end());
    order.insert(order.end(), others.begin(), others.end());

    cap_maps.options_reset.emplace();
    struct end_of_pass {
        korvel_ds& ds;
        ~end_of_pass() { ds.cap_maps.options_reset.reset(); }
    } pass{*this};
    for (TW_UINT16 id : order) {
        const auto flags = cap_maps.query_flags.find(id);
        if (flags == cap_maps.query_flags.end() || (flags->second & TWQC_RESET) == 0) continue;
        Twain::Capability reply(id);
        dispatch_capability(MSG_RESET, reply);
    }
    return Result::success();
}

// setup_capabilities: capabilities/capability_registration.cc.

}  // namespace korvel
