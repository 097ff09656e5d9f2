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
Twain::Result compression_handler(korvel_ds& ds, Twain::Msg msg, Twain::Capability& cap);
Twain::Result xfer_mech_handler(korvel_ds& ds, Twain::Msg msg, Twain::Capability& cap);
Twain::Result bit_depth_handler(korvel_ds& ds, Twain::Msg msg, Twain::Capability& cap);
Twain::Result pixel_type_handler(korvel_ds& ds, Twain::Msg msg, Twain::Capability& cap);
Twain::Result automatic_color_enabled_handler(korvel_ds& ds, Twain::Msg msg,
                                              Twain::Capability& cap);

}  // namespace korvel
