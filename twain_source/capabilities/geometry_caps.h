// Image geometry and enhancement capabilities: resolution, paper size,
// physical size, orientation, rotation, automatic size, crop, border,
// deskew and rotation, blank-page discarding, colour filter, brightness,
// contrast and gamma. Every value lives in a device option.
#pragma once

#include <cstdint>

#include "entry/korvel_ds.h"
#include "twain/values.h"

namespace korvel {

// ICAP_FILTER values and device filter values, searched from the first row;
// shared with vendor id 0x8007.
struct filter_row {
    TW_UINT16 twain_value;
    int32_t device_value;
};
inline constexpr filter_row filter_value_table[4] = {
    {TWFT_RED, 1}, {TWFT_GREEN, 2}, {TWFT_BLUE, 3}, {TWFT_NONE, 0}};
// A device value outside the table shows as TWFT_NONE; a TWAIN value outside
// it turns into device value 0.
TW_UINT16 filter_from_device(int32_t device_value);
int32_t filter_to_device(TW_UINT16 twain_value);

// GET, GETCURRENT and GETDEFAULT: a TWTY_BOOL one-value of `value` under
// ICAP_AUTOMATICCROPUSESFRAME (also for vendor id 0x8106), SUCCESS. Other
// messages: FAILURE/TWCC_CAPBADOPERATION, cap untouched.
Twain::Result auto_crop_reply(Twain::Msg msg, Twain::Capability& cap, bool value);

// A fixed TW_FIX32 under the requested id: MSG_GET a one-item enumeration,
// GETCURRENT and GETDEFAULT a one-value; others TWCC_CAPBADOPERATION.
Twain::Result fixed_fix32_list_handler(Twain::Msg msg, Twain::Capability& cap,
                                       const Twain::Fix32& value);

// Handler bodies; orientation, automatic size, deskew and blank-page
// discarding answer through their rows (handler_shapes.h). Results: SUCCESS
// (reply placed for GET-type messages and most resets), FAILURE/
// TWCC_BADVALUE (absent option, refusal, value out of the shown range),
// FAILURE/TWCC_CAPBADOPERATION (message not served). Reader exceptions pass
// out before anything is written.
handler_body resolution_handler;
handler_body supported_sizes_handler;
Twain::Result physical_size_handler(korvel_ds& ds, bool height, Twain::Msg msg,
                                    Twain::Capability& cap);
handler_body rotation_handler;
handler_body automatic_rotate_handler;
handler_body crop_uses_frame_handler;
// A boolean device option with the device's default, shown under `id`: MSG_GET
// lists FALSE and TRUE; MSG_SET and MSG_RESET write a TWAIN boolean's 16 bits
// (the value sent, the default). Automatic border detection and 0x8097.
Twain::Result device_bool_handler(korvel_ds& ds, TW_UINT16 id,
                                  int32_t (skanvel::scanner_device::*getter)(), Twain::Msg msg,
                                  Twain::Capability& cap);
handler_body border_detection_handler;
handler_body filter_handler;
handler_body brightness_handler;
handler_body contrast_handler;
handler_body gamma_handler;

}  // namespace korvel
