// Image format and transfer capabilities: compression, units, bit order,
// planar/chunky, pixel flavour, bit depth, pixel type, transfer mechanism,
// file format, JPEG quality and automatic colour.
#pragma once

#include "entry/korvel_ds.h"
#include "twain/values.h"

namespace korvel {

// Handler bodies; each reads the device afresh. File format, JPEG quality and
// the non-colour pixel type answer through their rows (handler_shapes.h).
// Results: SUCCESS with a reply placed in cap (GET-type and most resets),
// SUCCESS without one (writes), FAILURE/TWCC_BADVALUE (value refused, option
// absent, device refusal), FAILURE/TWCC_CAPBADOPERATION
// (message not served, cap untouched). A container that the reader refuses
// throws a Twain::CapabilityException before anything changes.
handler_body compression_handler;
handler_body xfer_mech_handler;
handler_body bit_depth_handler;
handler_body pixel_type_handler;
handler_body automatic_color_enabled_handler;

}  // namespace korvel
