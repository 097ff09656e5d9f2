// Image format and transfer capabilities: compression, units, bit order,
// planar/chunky, pixel flavour, bit depth, pixel type, transfer mechanism,
// file format, JPEG quality and automatic colour.
#pragma once

#include "entry/korvel_ds.h"
#include "twain/values.h"

namespace korvel {

// Fixed 16-bit values. MSG_GET of the list handler answers a one-item
// enumeration, the bit-order handler a one-value; GETCURRENT, GETDEFAULT and
// RESET a one-value; all under the id the record carried in. MSG_SET succeeds
// for the bound value only (else TWCC_BADVALUE). Reader exceptions pass out.
template <class T>
Twain::Result fixed_uint16_list_handler(Twain::Msg msg, Twain::Capability& cap, const T& value);
Twain::Result fixed_bit_order_handler(Twain::Msg msg, Twain::Capability& cap,
                                      const Twain::BitOrder& value);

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
