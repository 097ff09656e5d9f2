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
handler_body vendor_8092_handler;
handler_body vendor_8107_handler;
handler_body vendor_8007_handler;
handler_body vendor_8091_handler;
handler_body vendor_8097_handler;
handler_body vendor_8106_handler;

}  // namespace korvel
