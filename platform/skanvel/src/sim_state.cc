// The simulated scanner's process-wide state and its default profile.
#include <cstdio>
#include <cstring>

#include "skanvel_sim/sim.h"
#include "twain/twain_defs.h"

namespace skanvel_sim {

namespace {

// device_operation_name, and through it the device's violation and getter log texts, looks names
// up by slot position, so the entries must follow the slot order: 0–15 by hand, 16–95 from the
// getter macros with fillers at 86 and 95, then 96–103.
const char* const kDeviceNames[skanvel::kDeviceOperationCount] = {
    "add_ref", "release", "start_scan", "stop_scan", "poll_event", "wait_image", "get_image_count",
    "take_image", "get_image_params", "is_online", "is_paper_loaded", "get_option_info",
    "get_option_values", "set_option_value", "convert_image_file", "unused_15",
// 16..95
// clang-format off
#define KV_NAME(name, position) #name,
    SKANVEL_OPTION_GETTERS_16_85(KV_NAME)
    "unused_86",
    SKANVEL_OPTION_GETTERS_87_94(KV_NAME)
    "unused_95",
#undef KV_NAME
    // clang-format on
    // 96..103
    "show_ui", "show_indicator", "hide_ui", "has_ui", "set_xfer_mech", "set_compression",
    "get_custom_data", "set_custom_data"};

// A list option: each value reported once, flagged default and current where it is.
template <class T>
option list_option(int32_t number, int32_t type, const std::vector<T>& values, T def, T cur) {
    // Gives one report per listed value, with the default and current flags ORed onto whichever
    // value matches. A value that is both gets both bits. A default missing from the list leaves
    // no report flagged default, and a value listed twice gives two reports.
    option o;
    o.number = number;
    o.value_type = type;
    o.constraint = skanvel::kConstraintList;
    for (const T& v : values) {
        uint32_t flags =
            (v == def ? skanvel::kValueDefault : 0u) | (v == cur ? skanvel::kValueCurrent : 0u);
        o.reports.emplace_back();
        // The stored alternative is exactly T, which matters because later matching compares
        // variants with ==, and that needs the same alternative as well as the same number.
        o.reports.back().value.emplace<T>(v);
        o.reports.back().flags = flags;
    }
    return o;
}

// A range option: minimum, maximum and step, then default and current.
template <class T>
option range_option(int32_t number, int32_t type, T min, T max, T step, T def, T cur) {
    option o;
    o.number = number;
    o.value_type = type;
    o.constraint = skanvel::kConstraintRange;
    // Five reports in a fixed order; readers find minimum, maximum, step and current by their
    // flags, not by position.
    o.reports = {{option_value(min), skanvel::kValueMinimum},
                 {option_value(max), skanvel::kValueMaximum},
                 {option_value(step), skanvel::kValueStep},
                 {option_value(def), skanvel::kValueDefault},
                 {option_value(cur), skanvel::kValueCurrent}};
    return o;
}

// A plain option: its default and its current value.
template <class T>
option plain_option(int32_t number, int32_t type, T def, T cur) {
    option o;
    o.number = number;
    o.value_type = type;
    o.constraint = skanvel::kConstraintNone;
    // Default and current are separate reports even when equal, so a later write can drop the
    // current one and keep the default.
    o.reports = {{option_value(def), skanvel::kValueDefault},
                 {option_value(cur), skanvel::kValueCurrent}};
    return o;
}

skanvel::option_record16 format_record(uint16_t code, const char* extension) {
    skanvel::option_record16 r{};
    r.code = code;
    // Zero-initialised and copied with one byte to spare, so the extension always ends in a null;
    // a longer one is cut short.
    std::strncpy(r.extension, extension, sizeof(r.extension) - 1);
    return r;
}

}  // namespace

state& sim() {
    // Built once, on first use, from the default profile; a call before any reset therefore sees
    // that profile.
    static state s = [] {
        state initial;
        initial.scn = default_profile();
        return initial;
    }();
    return s;
}

// Swaps in the scenario and clears every record of earlier calls. Load and unload counts,
// live-object counts and the initialized flag are left as they are.
void reset(scenario s) {
    state& st = sim();
    st.scn = std::move(s);
    st.log.clear();
    st.violations.clear();
    st.writes.clear();
    st.conversions.clear();
    st.custom_data_set.clear();
    st.temp_files.clear();
    st.deliveries.clear();
    // Image ids start again at 1 for each scenario.
    st.next_image_id = 1;
    st.scanning = st.announced = st.window_open = false;
    // -1 stands for no window shown yet; the profile's event logic acts only on modes 0 and 1.
    st.window_mode = -1;
    st.pages_fed = 0;
    st.compression = 0;
}

// Not make_shared: its type tag is a unique symbol, which would keep this
// library loaded for good.
std::shared_ptr<const std::vector<uint8_t>> share(std::vector<uint8_t> bytes) {
    return std::shared_ptr<const std::vector<uint8_t>>(new std::vector<uint8_t>(std::move(bytes)));
}

std::shared_ptr<const page_pixels> share(page_pixels page) {
    return std::shared_ptr<const page_pixels>(new page_pixels(std::move(page)));
}

// Reported on stderr at once and also kept, so a test can inspect the violations afterwards.
void violation(const std::string& what) {
    std::fprintf(stderr, "skanvel simulator: protocol violation: %s\n", what.c_str());
    sim().violations.push_back(what);
}

void log_call(const std::string& entry) { sim().log.push_back(entry); }

// Options are keyed by getter position; this lookup is by that key, not by option number.
option* option_at(int getter) {
    auto& options = sim().scn.options;
    auto it = options.find(getter);
    return it == options.end() ? nullptr : &it->second;
}

// Linear search by option number; with duplicate numbers, the first in key order wins.
option* option_numbered(int32_t number) {
    for (auto& [getter, o] : sim().scn.options) {
        if (o.number == number) return &o;
    }
    return nullptr;
}

// When several reports carry the current flag, the last one wins; the result is null for an
// unknown getter or when no report is current.
const option_value* current_value(int getter) {
    const option* o = option_at(getter);
    if (!o) return nullptr;
    const option_value* found = nullptr;
    for (const report& r : o->reports) {
        if (r.flags & skanvel::kValueCurrent) found = &r.value;
    }
    return found;
}

const char* device_operation_name(int position) {
    if (position < 0 || position >= skanvel::kDeviceOperationCount) return "?";
    return kDeviceNames[position];
}

// Counts log entries equal to the whole text, e.g. "start_scan()"; entries with arguments must
// match exactly.
int count_calls(const std::string& entry) {
    int n = 0;
    for (const std::string& e : sim().log) n += (e == entry);
    return n;
}

scenario default_profile() {
    using namespace skanvel;
    scenario s;
    s.profile = true;
    // Three sheets per scan: feed_pages queues three images, or six with duplex.
    s.pages_per_scan = 3;
    auto& o = s.options;
    // Option numbers are handed out in statement order starting at 1 (resolution 1, colour mode 2,
    // …), so reordering these lines renumbers the options.
    int32_t n = 1;
    o[getters::resolution] =
        list_option<int32_t>(n++, kTypeInt, {75, 100, 150, 200, 240, 300, 400, 600}, 200, 200);
    o[getters::color_mode] =
        list_option<int32_t>(n++, kTypeInt, {TWPT_BW, TWPT_GRAY, TWPT_RGB}, TWPT_RGB, TWPT_RGB);
    o[getters::brightness] = range_option<int32_t>(n++, kTypeInt, 0, 255, 1, 128, 128);
    o[getters::contrast] = range_option<int32_t>(n++, kTypeInt, 1, 7, 1, 4, 4);
    o[getters::gamma] = range_option<float>(n++, kTypeFloat, 0.5f, 4.0f, 0.1f, 1.0f, 1.0f);
    o[getters::duplex] = plain_option<bool>(n++, kTypeBool, false, false);
    o[getters::paper_size] = list_option<int32_t>(
        n++, kTypeInt,
        {TWSS_NONE, TWSS_A4, TWSS_USLETTER, TWSS_USLEGAL, TWSS_A5, TWSS_JISB5, TWSS_A6}, TWSS_A4,
        TWSS_A4);
    o[getters::auto_color] = list_option<int32_t>(n++, kTypeInt, {2, 2572}, 2, 2);
    o[getters::noncolor_pixel_type] =
        list_option<int32_t>(n++, kTypeInt, {TWPT_BW, TWPT_GRAY}, TWPT_GRAY, TWPT_GRAY);
    o[getters::orientation] = plain_option<bool>(n++, kTypeBool, false, false);
    o[getters::auto_size] = plain_option<bool>(n++, kTypeBool, false, false);
    o[getters::auto_crop] = plain_option<bool>(n++, kTypeBool, false, false);
    o[getters::rotation] =
        list_option<float>(n++, kTypeFloat, {0.0f, 90.0f, 180.0f, 270.0f}, 0.0f, 0.0f);
    o[getters::discard_blank] = plain_option<bool>(n++, kTypeBool, false, false);
    o[getters::filter] = list_option<int32_t>(n++, kTypeInt, {0, 1, 2, 3}, 0, 0);
    {
        // The three format records carry no flags, so none of them is default or current.
        option f;
        f.number = n++;
        f.value_type = 5;  // records
        f.constraint = kConstraintList;
        for (auto r : {format_record(TWFF_BMP, "bmp"), format_record(TWFF_TIFF, "tif"),
                       format_record(TWFF_JFIF, "jpg")}) {
            f.reports.push_back({option_value(r), 0});
        }
        o[getters::file_format] = f;
    }
    // The serial number and model name become those of the model opened
    // (open_scanner).
    o[getters::serial_number] =
        plain_option<std::string>(n++, kTypeString, std::string(), std::string("KV5101-0004711"));
    o[getters::auto_deskew] = plain_option<bool>(n++, kTypeBool, true, true);
    o[getters::auto_border_detection] = plain_option<bool>(n++, kTypeBool, false, false);
    o[getters::double_feed_detection] = plain_option<bool>(n++, kTypeBool, true, true);
    // -1 is the transfer count that feed_pages reads as all images.
    o[getters::xfer_count] = plain_option<int32_t>(n++, kTypeInt, -1, -1);
    // Device options that only the generated custom capabilities show.
    o[16] = list_option<std::string>(n++, kTypeString, {"Auto", "Text", "Photo"}, "Auto", "Auto");
    o[17] = list_option<int32_t>(n++, kTypeInt, {1, 2, 4}, 1, 1);     // option_8802: sleep minutes
    o[19] = range_option<int32_t>(n++, kTypeInt, 0, 100, 5, 50, 50);  // option_8804: sharpness
    o[57] = range_option<float>(n++, kTypeFloat, 0.0f, 2.5f, 0.1f, 1.0f, 1.0f);  // option_8092
    o[66] = range_option<int32_t>(n++, kTypeInt, 0, 100, 1, 50, 50);             // option_8107
    o[91] = plain_option<std::string>(n++, kTypeString, std::string(), std::string("FW 2.3.1"));
    o[getters::model_name] =
        plain_option<std::string>(n++, kTypeString, std::string(), std::string("R5101"));
    o[94] = plain_option<std::string>(n++, kTypeString, std::string(), std::string("KorvoScan"));
    // Integer options with value lists that only vendor capabilities show.
    o[70] = list_option<int32_t>(n++, kTypeInt, {-1, 0, 1}, -1, -1);      // option_8113
    o[73] = list_option<int32_t>(n++, kTypeInt, {-1, 0, 1, 2}, -1, -1);   // option_8022
    o[85] = list_option<int32_t>(n++, kTypeInt, {0, 1, 2, 3}, 0, 0);      // option_8007: filter
    o[92] = list_option<int32_t>(n++, kTypeInt, {1, 2, 4, 8, 16}, 4, 4);  // option_8104
    // An 8-byte block; in the profile, set_custom_data replaces it.
    s.custom_data = {'K', 'V', 'C', 'D', 1, 0, 0, 0};
    return s;
}

}  // namespace skanvel_sim
