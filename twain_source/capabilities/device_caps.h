// Device, feeder and interface capabilities: fixed answers, the device's
// live state, values kept in the source and three device options.
#pragma once

#include "entry/korvel_ds.h"
#include "twain/values.h"

namespace korvel {

// Fixed values, answered under the id the record carried in. GET, GETCURRENT
// and GETDEFAULT: a TWTY_BOOL one-value (the list handler: an enumeration of
// the one value for MSG_GET) or a TWTY_UINT16 one-value of the duplex value.
// Other messages: FAILURE/TWCC_CAPBADOPERATION, cap untouched.
Twain::Result fixed_bool_handler(Twain::Msg msg, Twain::Capability& cap, const Twain::Bool& value);
Twain::Result fixed_bool_list_handler(Twain::Msg msg, Twain::Capability& cap,
                                      const Twain::Bool& value);
Twain::Result fixed_duplex_handler(Twain::Msg msg, Twain::Capability& cap,
                                   const Twain::Duplex& value);

// Handler bodies; the kept values and duplex answer through their rows
// (handler_shapes.h). Results: SUCCESS (with a reply for GET-type messages and
// resets), FAILURE/TWCC_BADVALUE (value refused, option absent, device
// refusal; TWCC_SEQERROR for double-feed detection), FAILURE/
// TWCC_CAPBADOPERATION for messages not served. Reader exceptions pass out
// before anything changes.
handler_body xfer_count_handler;
handler_body device_online_handler;
handler_body feeder_loaded_handler;
handler_body serial_number_handler;
Twain::Result custom_ds_data_handler(Twain::Msg msg, Twain::Capability& cap);
handler_body double_feed_detection_handler;

}  // namespace korvel
