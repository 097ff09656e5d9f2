// The data source object: destruction, the MSG_ENABLEDS test across sources
// and the capability operations, which answer through the capability maps.
#include "entry/korvel_ds.h"

#include "entry/entry.h"

namespace korvel {

using Twain::Result;

korvel_ds::~korvel_ds() {
    flow.reset();
    if (device != nullptr) {
        skanvel::scanner_device* d = device;
        device = nullptr;
        d->release();
    }
    // An image of an unfinished memory transfer would otherwise stay
    // referenced in the scanner library for the rest of the process.
    if (kept_image != nullptr) {
        skanvel::scanned_image* image = kept_image;
        kept_image = nullptr;
        image->release();
    }
    // The members then go: cap_query_flags first, then cap_handlers.
}

bool korvel_ds::enable_blocked() {
    for (const auto& source : process().open_sources) {
        if (source->state >= Twain::kStateEnabled && source->state <= Twain::kStateTransferring)
            return true;
    }
    return false;
}

Result korvel_ds::dispatch_capability(Twain::Msg, TW_CAPABILITY&) {
    // The set-up registers no handler yet, so every id is unsupported.
    return Result::failure(TWCC_CAPUNSUPPORTED);
}

Result korvel_ds::capability_get(pTW_IDENTITY, TW_CAPABILITY& cap) {
    return dispatch_capability(MSG_GET, cap);
}
Result korvel_ds::capability_get_current(pTW_IDENTITY, TW_CAPABILITY& cap) {
    return dispatch_capability(MSG_GETCURRENT, cap);
}
Result korvel_ds::capability_get_default(pTW_IDENTITY, TW_CAPABILITY& cap) {
    return dispatch_capability(MSG_GETDEFAULT, cap);
}
Result korvel_ds::capability_reset(pTW_IDENTITY, TW_CAPABILITY& cap) {
    return dispatch_capability(MSG_RESET, cap);
}
Result korvel_ds::capability_set(pTW_IDENTITY, TW_CAPABILITY& cap) {
    return dispatch_capability(MSG_SET, cap);
}

Result korvel_ds::capability_query_support(pTW_IDENTITY, TW_CAPABILITY&) {
    return Result::failure(TWCC_CAPUNSUPPORTED);
}

Result korvel_ds::capability_reset_all(pTW_IDENTITY) {
    TW_CAPABILITY cap{};
    cap.ConType = TWON_DONTCARE16;
    for (const auto& [id, flags] : cap_query_flags) {
        if ((flags & TWQC_RESET) == 0) continue;
        cap.Cap = id;
        dispatch_capability(MSG_RESET, cap);
    }
    return Result::success();
}

void korvel_ds::setup_capabilities() {
    cap_query_flags.clear();
    cap_handlers.clear();
    indicators = device != nullptr && device->has_ui() ? 1 : 0;
}

}  // namespace korvel
