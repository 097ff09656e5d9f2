// Image format and transfer capabilities.
//
// Compression, transfer mechanism, file format, JPEG quality and the
// non-colour pixel type are kept in the source; bit depth, pixel type and
// automatic colour live in device options. A reset of a kept value that the
// scanner also holds tells the scanner, so the two never disagree.
#include "capabilities/image_format_caps.h"

#include <algorithm>
#include <span>

#include "capabilities/handler_shapes.h"
#include "capabilities/handler_support.h"
#include "capabilities/standard_handlers.h"

namespace korvel {

using namespace caps;

namespace {

// The device's own codes for the automatic-colour option's on and off states. MSG_GET and
// MSG_GETCURRENT show the option as on only when the device reports kAutoColorOn, so any other
// reported code reads as off.
constexpr int32_t kAutoColorOn = 2572;  // the automatic-colour option's "on"
constexpr int32_t kAutoColorOff = 2;
// This is the JPEG quality row's default. Because that row has no reset function, MSG_RESET stores
// it through the row's `set`, and it lies inside the 1 to 100 range that `set` accepts.
constexpr int32_t kDefaultJpegQuality = 80;

// Colour-mode values are TWAIN pixel types; bit depth is bits per pixel.
TW_UINT16 bit_depth_of(int32_t mode) {
    // Maps a colour mode to the bits per pixel shown: black and white shows 1, grey 8 and RGB 24.
    // Any other mode is shown as its own number, cut to 16 bits.
    switch (mode) {
        case TWPT_BW:
            return 1;
        case TWPT_GRAY:
            return 8;
        case TWPT_RGB:
            return 24;
        default:
            return static_cast<TW_UINT16>(mode);
    }
}
int32_t mode_of_bit_depth(TW_UINT16 depth) {
    // The inverse used by the bit-depth MSG_SET: 1, 8 and 24 map back to their modes, and any
    // other depth is passed on unchanged as the mode number. The write then decides, and a device
    // refusal answers TWCC_BADVALUE.
    switch (depth) {
        case 1:
            return TWPT_BW;
        case 8:
            return TWPT_GRAY;
        case 24:
            return TWPT_RGB;
        default:
            return depth;
    }
}

// Holds the device's default colour mode, its current mode and its listed modes. All three stay
// zero or empty when no device or option is present, because read_option then reads nothing.
struct colour_mode {
    int32_t default_value = 0;
    int32_t current = 0;
    std::vector<int32_t> list;
};
colour_mode read_colour_mode(korvel_ds& ds) {
    colour_mode m;
    skanvel::option_values<int32_t> values;
    values.default_value = &m.default_value;
    values.current = &m.current;
    values.vector = &m.list;
    // A single device read fills all three targets. An allocation failure while storing them comes
    // out of get_values as std::bad_alloc.
    read_option(ds, &skanvel::scanner_device::color_mode_option, values);
    return m;
}

// Builds a two-item enumeration whose current and default arguments are positions in {a, b}, not
// values.
Twain::Enumeration<TW_UINT16> fixed_list(TW_UINT16 a, TW_UINT16 b, TW_UINT32 current,
                                         TW_UINT32 default_index) {
    return {{a, b}, current, default_index};
}

void tell_scanner_compression(korvel_ds& ds) {
    // With no device held the scanner is not told, but the kept value the caller already stored
    // stays changed.
    if (ds.device != nullptr) ds.device->set_compression(ds.xfer_setup.compression, 0);
}
void tell_scanner_xfer_mech(korvel_ds& ds) {
    if (ds.device != nullptr) ds.device->set_xfer_mech(ds.xfer_setup.mech);
}

}  // namespace

namespace {

// A fixed 16-bit value under the requested id: MSG_GET answers a one-item
// enumeration when `listed` (else a one-value), GETCURRENT, GETDEFAULT and
// RESET a one-value; MSG_SET succeeds for that value only.
Result fixed_uint16_handler(Msg msg, Capability& cap, TW_UINT16 v, bool listed) {
    switch (msg) {
        case MSG_GET:
            if (listed) return place(cap, Twain::make_enumeration_uint16(cap.Cap, {{v}, 0, 0}));
            [[fallthrough]];
        case MSG_GETCURRENT:
        case MSG_GETDEFAULT:
        case MSG_RESET:
            return place(cap, Twain::make_one_value_uint16(cap.Cap, v));
        // Setting the one allowed value stores nothing and places no reply. Any other value is
        // refused, and cap stays as it was sent.
        case MSG_SET:
            return Twain::read_current_code16(cap) == v ? Result::success()
                                                        : Result::failure(TWCC_BADVALUE);
        default:
            return bad_operation();
    }
}

}  // namespace

namespace {

// A value the source keeps, chosen from a fixed list, that the scanner is
// told of whenever it changes: compression and the transfer mechanism.
struct kept_choice {
    TW_UINT16 id;
    // Names the member of ds.xfer_setup that this choice reads and writes.
    TW_UINT16 korvel_ds::transfer_setup::*field;
    std::span<const TW_UINT16> values;  // in the order MSG_GET lists them
    TW_UINT16 default_value;            // the first of the values
    // Called after every store made by MSG_SET and MSG_RESET; its outcome does not change the
    // answer.
    void (*tell_scanner)(korvel_ds&);
};

Result kept_choice_handler(const kept_choice& c, korvel_ds& ds, Msg msg, Capability& cap) {
    // Gives the position of v in values, or 0 when v is absent. For example, with kXferMechs a
    // kept TWSX_MEMORY gives index 2, and the default TWSX_NATIVE gives 0.
    auto index_of = [&](TW_UINT16 v) {
        const auto at = std::find(c.values.begin(), c.values.end(), v);
        return static_cast<TW_UINT32>(at == c.values.end() ? 0 : at - c.values.begin());
    };
    switch (msg) {
        case MSG_SET: {
            const TW_UINT16 v = Twain::read_current_code16(cap);
            // A refused value leaves both the kept field and the scanner as they were.
            if (std::find(c.values.begin(), c.values.end(), v) == c.values.end())
                return Result::failure(TWCC_BADVALUE);
            ds.xfer_setup.*c.field = v;
            c.tell_scanner(ds);
            return Result::success();
        }
        case MSG_GET:
            return place(cap,
                         Twain::make_enumeration_uint16(
                             c.id, {std::vector<TW_UINT16>(c.values.begin(), c.values.end()),
                                    index_of(ds.xfer_setup.*c.field), index_of(c.default_value)}));
        case MSG_GETCURRENT:
            return place(cap, Twain::make_one_value_uint16(c.id, ds.xfer_setup.*c.field));
        case MSG_GETDEFAULT:
            return place(cap, Twain::make_one_value_uint16(c.id, c.default_value));
        case MSG_RESET: {
            // The reply is built before the store, so an allocation failure throws before the kept
            // value or the scanner changes.
            Capability reply = Twain::make_one_value_uint16(c.id, c.default_value);
            ds.xfer_setup.*c.field = c.default_value;
            c.tell_scanner(ds);
            return place(cap, std::move(reply));
        }
        default:
            return bad_operation();
    }
}

// These arrays give the order MSG_GET lists. Each row's default is the first entry, so its default
// index is always 0.
constexpr TW_UINT16 kCompressions[] = {TWCP_NONE, TWCP_GROUP4};
constexpr TW_UINT16 kXferMechs[] = {TWSX_NATIVE, TWSX_FILE, TWSX_MEMORY};

}  // namespace

Result compression_handler(korvel_ds& ds, Msg msg, Capability& cap) {
    static constexpr kept_choice kCompression{ICAP_COMPRESSION,
                                              &korvel_ds::transfer_setup::compression,
                                              kCompressions, TWCP_NONE, tell_scanner_compression};
    return kept_choice_handler(kCompression, ds, msg, cap);
}

Result xfer_mech_handler(korvel_ds& ds, Msg msg, Capability& cap) {
    static constexpr kept_choice kXferMech{ICAP_XFERMECH, &korvel_ds::transfer_setup::mech,
                                           kXferMechs, TWSX_NATIVE, tell_scanner_xfer_mech};
    return kept_choice_handler(kXferMech, ds, msg, cap);
}

namespace {

// Bit depth and pixel type both show the device's colour mode: as bits per
// pixel, or as the TWAIN pixel type it is. MSG_GET places the current and
// default modes in the list by the modes themselves (bit depth: two modes may
// show the same depth) or by the shown 16-bit values (pixel type).
struct colour_mode_view {
    TW_UINT16 id;
    TW_UINT16 (*shown)(int32_t mode);
    int32_t (*sent_mode)(const Capability& cap);  // the mode a MSG_SET asks for
    bool indexed_by_shown;
};

// Bit depth converts through mode_of_bit_depth on MSG_SET, and its MSG_GET places indices by the
// device modes themselves.
constexpr colour_mode_view kBitDepth{
    ICAP_BITDEPTH, bit_depth_of,
    [](const Capability& cap) { return mode_of_bit_depth(Twain::read_current_uint16(cap)); },
    false};
// Pixel type shows the mode number unchanged (cut to 16 bits) and takes the sent code unchanged as
// the mode.
constexpr colour_mode_view kPixelType{
    ICAP_PIXELTYPE, [](int32_t mode) { return static_cast<TW_UINT16>(mode); },
    [](const Capability& cap) { return static_cast<int32_t>(Twain::read_current_code16(cap)); },
    true};

Result colour_mode_handler(const colour_mode_view& v, korvel_ds& ds, Msg msg, Capability& cap) {
    const auto getter = &skanvel::scanner_device::color_mode_option;
    switch (msg) {
        case MSG_GET: {
            // Each MSG_GET reads the device again. With no device it answers an empty enumeration
            // with both indices at 0.
            const colour_mode m = read_colour_mode(ds);
            Twain::Enumeration<TW_UINT16> e;
            for (int32_t mode : m.list) e.values.push_back(v.shown(mode));
            if (v.indexed_by_shown) {
                e.current_index = first_match(e.values, v.shown(m.current), equal_to);
                e.default_index = first_match(e.values, v.shown(m.default_value), equal_to);
            } else {
                // Matching on device modes keeps the index right when two modes share a shown
                // depth. For example, a list shown as {8, 8} whose current value is the second
                // mode gives current index 1, not 0.
                e.current_index = first_match(m.list, m.current, equal_to);
                e.default_index = first_match(m.list, m.default_value, equal_to);
            }
            return place(cap, Twain::make_enumeration_uint16(v.id, e));
        }
        case MSG_GETCURRENT:
        case MSG_GETDEFAULT: {
            const colour_mode m = read_colour_mode(ds);
            // With no device both fields stay 0, so the reply shows v.shown(0).
            const int32_t mode = msg == MSG_GETCURRENT ? m.current : m.default_value;
            return place(cap, Twain::make_one_value_uint16(v.id, v.shown(mode)));
        }
        case MSG_SET: {
            const int32_t mode = v.sent_mode(cap);
            // The mode is written without being read back. An absent option or a device refusal
            // answers TWCC_BADVALUE and places no reply.
            return write_option(ds, getter, &mode);
        }
        case MSG_RESET: {
            // Reset writes the device's own default and places no reply. With no device the
            // default reads as 0, and the write fails as an absent option.
            const int32_t mode = read_colour_mode(ds).default_value;
            return write_option(ds, getter, &mode);
        }
        default:
            return bad_operation();
    }
}

}  // namespace

Result bit_depth_handler(korvel_ds& ds, Msg msg, Capability& cap) {
    return colour_mode_handler(kBitDepth, ds, msg, cap);
}

Result pixel_type_handler(korvel_ds& ds, Msg msg, Capability& cap) {
    return colour_mode_handler(kPixelType, ds, msg, cap);
}

namespace {

// The file format: MSG_GET lists the formats the scanner can write; a reset
// answers nothing.
Capability file_formats_of(korvel_ds& ds, const kept_value& row) {
    // Only the list is asked for; the code field of each record forms the shown list.
    std::vector<skanvel::option_record16> records;
    skanvel::option_values<skanvel::option_record16> values;
    values.vector = &records;
    read_option(ds, &skanvel::scanner_device::file_format_option, values);
    Twain::Enumeration<TW_UINT16> e;
    for (const auto& r : records) e.values.push_back(r.code);
    // A kept format missing from the device's list, or an empty list, gives index 0.
    e.current_index = first_match(e.values, row.current(ds), equal_to);
    e.default_index = first_match(e.values, row.default_value, equal_to);
    return Twain::make_enumeration_uint16(row.id, e);
}
constexpr kept_value kImageFileFormat{
    ICAP_IMAGEFILEFORMAT,
    TWTY_UINT16,
    TWFF_BMP,
    [](const korvel_ds& ds) { return ds.xfer_setup.file.Format; },
    [](korvel_ds& ds, TW_UINT16 sent) {
        // The accepted formats are fixed here, whatever the device lists for MSG_GET.
        if (sent != TWFF_TIFF && sent != TWFF_BMP && sent != TWFF_JFIF)
            return Result::failure(TWCC_BADVALUE);
        // The format is stored in the source only; the device is not told.
        ds.xfer_setup.file.Format = sent;
        return Result::success();
    },
    file_formats_of,
    nullptr,
    /*reset_answers=*/false};

constexpr TW_UINT16 kLowestJpegQuality = 1;
constexpr TW_UINT16 kHighestJpegQuality = 100;
constexpr kept_value kJpegQuality{
    ICAP_JPEGQUALITY, TWTY_UINT16, kDefaultJpegQuality,
    [](const korvel_ds& ds) { return static_cast<TW_UINT16>(ds.xfer_setup.jpeg_quality); },
    [](korvel_ds& ds, TW_UINT16 sent) {
        // Values outside 1 to 100 are refused, for example 0 or 101, and the kept quality stays
        // unchanged.
        if (sent < kLowestJpegQuality || sent > kHighestJpegQuality)
            return Result::failure(TWCC_BADVALUE);
        ds.xfer_setup.jpeg_quality = sent;
        return Result::success();
    }};

// The non-colour pixel type is kept once the device took it; a reset keeps
// the default and tells the device, whose refusal changes no answer.
constexpr auto kNoncolorGetter = &skanvel::scanner_device::noncolor_pixel_type_option;
// The kept pixel type serves directly as the current index. It equals its position because TWAIN
// defines TWPT_BW and TWPT_GRAY as 0 and 1, and default index 1 is TWPT_GRAY.
Capability noncolor_types_of(korvel_ds& ds, const kept_value& row) {
    return Twain::make_enumeration_uint16(
        row.id, fixed_list(TWPT_BW, TWPT_GRAY,
                           static_cast<TW_UINT32>(ds.xfer_setup.noncolor_pixel_type), 1));
}
constexpr kept_value kNoncolorPixelType{
    ICAP_AUTOMATICCOLORNONCOLORPIXELTYPE,
    TWTY_UINT16,
    TWPT_GRAY,
    [](const korvel_ds& ds) { return static_cast<TW_UINT16>(ds.xfer_setup.noncolor_pixel_type); },
    [](korvel_ds& ds, TW_UINT16 sent) {
        const int32_t v = sent;
        // Refusals here answer TWCC_SEQERROR rather than TWCC_BADVALUE, the same code the device
        // write below uses.
        if (v != TWPT_BW && v != TWPT_GRAY) return Result::failure(TWCC_SEQERROR);
        // The device is written first, and the kept value changes only once the device accepts. An
        // absent option or a refusal therefore keeps the old value.
        const Result written = write_option(ds, kNoncolorGetter, &v, TWCC_SEQERROR);
        if (written.return_code == TWRC_SUCCESS) ds.xfer_setup.noncolor_pixel_type = v;
        return written;
    },
    noncolor_types_of,
    [](korvel_ds& ds) {
        // The kept value returns to grey even when no device or option is present.
        ds.xfer_setup.noncolor_pixel_type = TWPT_GRAY;
        if (option_number(ds, kNoncolorGetter) >= 1) {
            const int32_t gray = TWPT_GRAY;
            // The write's result is dropped, so the reset's answer depends only on the row.
            write_option(ds, kNoncolorGetter, &gray, TWCC_SEQERROR);
        }
    }};

}  // namespace

Result automatic_color_enabled_handler(korvel_ds& ds, Msg msg, Capability& cap) {
    const auto getter = &skanvel::scanner_device::auto_color_option;
    switch (msg) {
        case MSG_SET: {
            // A sent boolean that Twain::is_true accepts maps to kAutoColorOn, and anything else
            // maps to kAutoColorOff.
            const int32_t value =
                Twain::is_true(Twain::read_current_bool(cap)) ? kAutoColorOn : kAutoColorOff;
            return write_option(ds, getter, &value);
        }
        case MSG_GET:
        case MSG_GETCURRENT: {
            // The value stays 0 when no device or option is present, which reads as off.
            int32_t current = 0;
            skanvel::option_values<int32_t> values;
            values.current = &current;
            read_option(ds, getter, values);
            const bool on = current == kAutoColorOn;
            if (msg == MSG_GETCURRENT)
                return place(cap, Twain::make_one_value_bool(ICAP_AUTOMATICCOLORENABLED,
                                                             Twain::to_bool(on)));
            // Answers an enumeration of {FALSE, TRUE} whose current index is 1 when on, with
            // default index 0 (FALSE).
            return place(cap,
                         Twain::make_enumeration_bool(ICAP_AUTOMATICCOLORENABLED, on ? 1 : 0, 0,
                                                      {Twain::Bool::False, Twain::Bool::True}));
        }
        case MSG_GETDEFAULT:
            return place(
                cap, Twain::make_one_value_bool(ICAP_AUTOMATICCOLORENABLED, Twain::Bool::False));
        case MSG_RESET: {
            // The reply is built before the write, so an allocation failure leaves the device
            // untouched. When the option is absent, the reset still answers FALSE.
            Capability reply =
                Twain::make_one_value_bool(ICAP_AUTOMATICCOLORENABLED, Twain::Bool::False);
            if (option_number(ds, getter) >= 1) {
                // A device refusal answers failure and places no reply.
                const Result written = write_option(ds, getter, &kAutoColorOff);
                if (written.return_code != TWRC_SUCCESS) return written;
            }
            return place(cap, std::move(reply));
        }
        default:
            return bad_operation();
    }
}

// Each bound handler keeps the address of ds, so ds must outlive it.
cap_handler make_handler_compression(korvel_ds& ds) { return bind_source(compression_handler, ds); }
cap_handler make_handler_xfermech(korvel_ds& ds) { return bind_source(xfer_mech_handler, ds); }
cap_handler make_handler_bitdepth(korvel_ds& ds) { return bind_source(bit_depth_handler, ds); }
cap_handler make_handler_pixeltype(korvel_ds& ds) { return bind_source(pixel_type_handler, ds); }
cap_handler make_handler_imagefileformat(korvel_ds& ds) { return bind_row(kImageFileFormat, ds); }
cap_handler make_handler_jpegquality(korvel_ds& ds) { return bind_row(kJpegQuality, ds); }
cap_handler make_handler_automaticcolorenabled(korvel_ds& ds) {
    return bind_source(automatic_color_enabled_handler, ds);
}
cap_handler make_handler_automaticcolornoncolorpixeltype(korvel_ds& ds) {
    return bind_row(kNoncolorPixelType, ds);
}
cap_handler make_handler_units(korvel_ds&) {
    // The fixed handlers ignore the source. Units, planar/chunky and pixel flavour list their one
    // value for MSG_GET, while bit order answers a one-value.
    return bind_fixed(fixed_uint16_handler, TWUN_INCHES, /*listed=*/true);
}
cap_handler make_handler_planarchunky(korvel_ds&) {
    return bind_fixed(fixed_uint16_handler, TWPC_CHUNKY, /*listed=*/true);
}
cap_handler make_handler_pixelflavor(korvel_ds&) {
    return bind_fixed(fixed_uint16_handler, TWPF_CHOCOLATE, /*listed=*/true);
}
cap_handler make_handler_bitorder(korvel_ds&) {
    return bind_fixed(fixed_uint16_handler, TWBO_MSBFIRST, /*listed=*/false);
}

}  // namespace korvel
