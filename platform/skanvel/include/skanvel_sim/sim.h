// Control of the simulated scanner library (libskanvel.so).
//
// libskanvel.so is loaded by a data source exactly as the real scanner
// library is: the registry's "AppDirectory", dlopen, the four exports. Its
// devices and images read everything they do from the process-wide `state`
// below, which lives in this separate library (libskanvel_sim.so) so that a
// test can set a scenario before the data source loads libskanvel.so and
// read the call log after the data source has unloaded it again.
//
// Two modes:
// - scripted (reset(scenario)): every answer comes from the scenario; events
//   and images play back in order; every call is logged.
// - profile (reset(default_profile())): a sheet-fed duplex scanner with a
//   realistic option set; start_scan feeds rendered document pages at the
//   set resolution and colour mode and the events follow by themselves.
//
// Not thread-safe: one test thread drives the data source and the scanner.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "skanvel/scanner_device.h"

#define SKANVEL_SIM_API __attribute__((visibility("default")))

namespace skanvel_sim {

using option_value = std::variant<bool, int32_t, float, std::string, skanvel::option_record16>;

// One value reported by get_option_values: handed to the value callback as
// a pointer to the alternative it holds (bool, int32_t, float, std::string or
// option_record16), with these flags (skanvel::kValue*).
struct report {
    option_value value;
    uint32_t flags = 0;
};

// A device option, found by the getter position (16..94) that names it.
struct option {
    int32_t number = -1;                     // what the getter answers; -1 = absent
    int32_t value_type = skanvel::kTypeInt;  // get_option_info
    int32_t constraint = skanvel::kConstraintNone;
    bool described = true;        // get_option_info's answer
    std::vector<report> reports;  // played in order by get_option_values
    int32_t write_result = 0;     // set_option_value's answer (0 = accepted)
    // Bytes captured from a written value; 0 = the width of value_type (1 for
    // boolean, 4 for integer and float). String options are read as std::string.
    size_t write_width = 0;
    // An accepted write replaces the value of every report flagged current.
    bool write_updates_current = true;
};

// A page in pixels, from which an image object builds the bytes of the kind
// the data source asks for: native = packed DIB (BITMAPINFOHEADER, palette,
// bottom-up rows padded to 4 bytes), file = BMP file, memory = top-down
// rows of bytes_per_line bytes (RGB order; 1-bit rows with 1 = white).
struct page_pixels {
    int32_t width = 0, height = 0;
    int32_t bits_per_pixel = 8;  // 1, 8 or 24
    int32_t dpi = 200;
    std::vector<uint8_t> rows;  // top-down, (width * bits + 7) / 8 bytes per row
    int32_t bytes_per_line() const { return (width * bits_per_pixel + 7) / 8; }
};

// An image waiting in the scanner.
struct image {
    skanvel::image_params params{};  // get_image_params while it waits; fill_flow_record
    bool params_ok = true;           // get_image_params's answer
    uint32_t compressed_size = 0;
    // What read_chunk / read_into deliver, for every kind; or, when `page` is
    // set, built from the page for the kind taken.
    std::vector<uint8_t> bytes;
    // Delivered instead of `bytes` when set, shared rather than copied (large images).
    std::shared_ptr<const std::vector<uint8_t>> shared_bytes;
    std::shared_ptr<const page_pixels> page;
    // With a page: what the memory kind delivers instead of rows (the page
    // compressed, CCITT group 4, when the profile scans with compression 5).
    std::shared_ptr<const std::vector<uint8_t>> compressed;
    int32_t width = -1, bytes_per_row = -1, rows = -1;  // -1: from params
    uint32_t chunk_size = 0;                            // 0: one chunk holds all the rest
    uint32_t end_after = UINT32_MAX;                    // chunks stop (null) at this offset
    // Every chunk is chunk_size bytes whatever length is asked, running past
    // the end of the image (filled with 0xEE there): a careless reader.
    bool oversize_chunks = false;
    int32_t read_into_result = 0;
    bool in_temp_file = false;  // get_temp_file_name names a file holding the bytes
};

struct scenario {
    // Exports
    int32_t initialize_result = 0;
    int32_t open_result = 0;
    bool open_gives_device = true;
    int32_t online_result = 1;  // is_scanner_online
    // Device
    int32_t start_scan_result = 0;
    bool show_ui_result = true;
    bool show_indicator_result = true;
    bool has_ui = true;
    bool is_online = true;
    bool paper_loaded = true;
    // convert_image_file's answer when scripted; 0 copies the source to the
    // target. The profile converts BMP to TIFF or JPEG for real instead.
    int32_t convert_result = 0;
    std::map<int, option> options;  // by getter position
    std::deque<int32_t> events;     // poll_event answers, in order; then 0
    std::deque<image> images;       // images waiting, in order
    // Images still being scanned: they join `images` when the data source
    // waits (wait_image(-1) or get_image_count(-1)).
    std::deque<image> late_images;
    int32_t custom_data_answer = skanvel::kCustomDataSizeGiven;
    std::vector<uint8_t> custom_data;
    // Profile behaviour: start_scan feeds `pages_per_scan` sheets (at most the
    // transfer count of images) and poll_event announces them (8), the end of
    // scanning (0x1000), a scan request from an open scan window (0x1002) or a
    // closed settings window (0x1001) by itself.
    bool profile = false;
    int pages_per_scan = 3;
    // Every image object taken records the bytes it delivers (state::deliveries).
    bool record_deliveries = false;
};

// The bytes one image object delivers, in the form of the kind it was taken as.
struct delivery {
    int image_id = 0;  // as in the log ("image#2")
    int32_t kind = 0;  // skanvel::kImageNative, kImageFile or kImageMemory
    std::shared_ptr<const std::vector<uint8_t>> bytes;
};

// A value handed to set_option_value.
struct write {
    int32_t option = 0;
    std::vector<uint8_t> bytes;  // raw bytes (option's write width)
    std::string text;            // string options
    int32_t result = 0;
};

// A convert_image_file request as it came, names copied.
struct conversion {
    skanvel::file_convert_request request{};
    std::string source_name, target_name;
    bool source_existed = false;
};

struct state {
    scenario scn;
    // Every call but get_size, in order: "open_scanner(0x7a5e5101)",
    // "resolution_option()", "poll_event() -> 0x8", "image#2.read_chunk(0,0,4096)".
    std::vector<std::string> log;
    std::vector<std::string>
        violations;  // misuse: placeholder slots, over-release, use after release
    std::vector<write> writes;
    std::vector<conversion> conversions;
    std::vector<std::vector<uint8_t>> custom_data_set;
    std::vector<std::string> temp_files;  // files handed out by get_temp_file_name
    std::vector<delivery> deliveries;     // with scenario::record_deliveries, in take order
    int live_devices = 0;                 // device objects with references
    int live_images = 0;                  // image objects with references
    int library_loads = 0, library_unloads = 0;
    bool initialized = false;  // between initialize and uninitialize
    int next_image_id = 1;
    // Profile bookkeeping
    bool scanning = false, announced = false, window_open = false;
    int window_mode = -1;
    int pages_fed = 0;
    uint32_t compression = 0;  // last set_compression (TWCP_NONE or TWCP_GROUP4)
};

// The process-wide simulator state. Until the first reset() its scenario is
// default_profile(): a program that loads libskanvel.so as the real scanner
// library (a TWAIN application, the scan tool) scans the profile's pages.
SKANVEL_SIM_API state& sim();
// Installs a scenario and clears the log, violations, records and counters
// (library_loads/unloads and live objects are kept: they follow the library).
SKANVEL_SIM_API void reset(scenario s);
// A sheet-fed duplex scanner with a window and page rendering. Its options
// (getter position: kind, values, default):
//   39 resolution: int list 75 100 150 200 240 300 400 600, 200
//   72 colour mode: int list TWPT_BW TWPT_GRAY TWPT_RGB, RGB
//   45 brightness: int range 0..255 step 1, 128;  46 contrast: int range 1..7, 4
//   47 gamma: float range 0.5..4.0 step 0.1, 1.0
//   79 duplex, 75 orientation, 76 auto size, 77 auto crop, 81 discard blank,
//      48 border detection: bool, false;  43 deskew, 59 double feed: bool, true
//   74 paper size: int list of TWSS codes (NONE A4 USLETTER USLEGAL A5 JISB5 A6), A4
//   18 automatic colour: int list 2 2572, 2;  71 non-colour pixel type: int list 0 1, 1
//   78 rotation: float list 0 90 180 270, 0;  84 filter: int list 0..3, 0
//   87 file formats: records BMP, TIFF, JPEG;  88 serial number: string
//   62 transfer count: int, -1;  16: string list Auto Text Photo;  17: int list 1 2 4
//   19: int range 0..100 step 5;  57: float range 0..2.5 step 0.1;  66: int range 0..100
//   91, 93, 94: strings (firmware, model, maker)
//   70, 73: int list -1 0 1 (2), -1;  85: int list 0..3, 0;  92: int list 1 2 4 8 16, 4
// A value outside an option's list or range is refused (a write answers
// non-zero and the value stays); lists keep every value they offer. Before a
// page waits, get_image_params reports the whole bed (8.5 x 14 inches) at the
// current resolution and colour mode.
// start_scan feeds pages_per_scan sheets, each side an image with duplex on,
// and stops after the transfer count (option 62) when it is not -1; pages are
// rendered at the current resolution, colour mode and paper size; with
// set_compression(TWCP_GROUP4) they are black and white and the memory kind
// delivers them group 4 encoded. The file kind is a BMP file; the profile's
// convert_image_file writes TIFF or JPEG from it.
SKANVEL_SIM_API scenario default_profile();
// Shared copies made by this library, not by libskanvel.so: what the state
// holds may outlive an unload of libskanvel.so, and a shared object's
// control block must not point into unloaded code.
SKANVEL_SIM_API std::shared_ptr<const std::vector<uint8_t>> share(std::vector<uint8_t> bytes);
SKANVEL_SIM_API std::shared_ptr<const page_pixels> share(page_pixels page);
// Records a misuse and prints it on stderr.
SKANVEL_SIM_API void violation(const std::string& what);
// Appends to the call log.
SKANVEL_SIM_API void log_call(const std::string& entry);
// The option behind a getter position, or null.
SKANVEL_SIM_API option* option_at(int getter);
// The option with this number (first match by getter position), or null.
SKANVEL_SIM_API option* option_numbered(int32_t number);
// The current value of an option as it reports it (last report flagged
// current), or null.
SKANVEL_SIM_API const option_value* current_value(int getter);
// Name of a scanner_device table position ("resolution_option", "unused_15" ...).
SKANVEL_SIM_API const char* device_operation_name(int position);
// Number of log entries equal to `entry`, and whether `entry` is logged.
SKANVEL_SIM_API int count_calls(const std::string& entry);

// Getter positions of the options the default profile has.
namespace getters {
inline constexpr int auto_color = 18;
inline constexpr int resolution = 39;
inline constexpr int auto_deskew = 43;
inline constexpr int brightness = 45;
inline constexpr int contrast = 46;
inline constexpr int gamma = 47;
inline constexpr int auto_border_detection = 48;
inline constexpr int double_feed_detection = 59;
inline constexpr int xfer_count = 62;
inline constexpr int noncolor_pixel_type = 71;
inline constexpr int color_mode = 72;
inline constexpr int paper_size = 74;
inline constexpr int orientation = 75;
inline constexpr int auto_size = 76;
inline constexpr int auto_crop = 77;
inline constexpr int rotation = 78;
inline constexpr int duplex = 79;
inline constexpr int discard_blank = 81;
inline constexpr int filter = 84;
inline constexpr int file_format = 87;
inline constexpr int serial_number = 88;
inline constexpr int model_name = 93;  // vendor capability 0x8025
}  // namespace getters

}  // namespace skanvel_sim
