// Vendor capabilities: device options known by their ids only.
#pragma once

#include "entry/korvel_ds.h"

namespace korvel {

// One body per id (or per kind for the alike ids). Results: SUCCESS (with a
// reply for GET-type messages and the resets that answer a value),
// FAILURE/TWCC_BADVALUE (absent option, device refusal, value out of the
// shown range), FAILURE/TWCC_SEQERROR (refused writes of 0x8111 and
// 0x8114), FAILURE/TWCC_CAPBADOPERATION (message not served; the read-only
// strings for MSG_SET and MSG_RESET). Reader exceptions pass out before
// anything is written.
Twain::Result vendor_8092_handler(korvel_ds& ds, Twain::Msg msg, Twain::Capability& cap);
Twain::Result vendor_8107_handler(korvel_ds& ds, Twain::Msg msg, Twain::Capability& cap);
Twain::Result vendor_8007_handler(korvel_ds& ds, Twain::Msg msg, Twain::Capability& cap);
Twain::Result vendor_8091_handler(korvel_ds& ds, Twain::Msg msg, Twain::Capability& cap);
Twain::Result vendor_8097_handler(korvel_ds& ds, Twain::Msg msg, Twain::Capability& cap);
Twain::Result vendor_8106_handler(korvel_ds& ds, Twain::Msg msg, Twain::Capability& cap);

}  // namespace korvel
