// The scanner access library (skanvel) as the data source sees it: its four
// exports and the reference-counted device and image objects it hands out.
//
// Binary contract. The data source calls the objects' operations by their
// position in the table of virtual operations, so the order of the
// declarations below is the contract, positions the data source never calls
// included (they are kept as `unused_N` placeholders). The classes have no
// virtual destructor, which would take table positions: an object is given
// up with `release`.
//
// Strings. Text crossing between the data source and skanvel is UTF-8 held
// in std::string. Both sides are built by us with the same compiler and
// standard library, so std::string is the string class they share.
#pragma once

#include <cstdint>
#include <cstring>
#include <list>
#include <string>
#include <vector>

namespace skanvel {

// The parameters of an image as the scanner reports them.
struct image_params {
    int32_t colour;           // 1: three samples per pixel; anything else: not colour
    int32_t reserved;         // scanner's own; the data source never reads it
    int32_t bytes_per_line;   // bytes of one uncompressed row
    int32_t width;            // pixels per row
    int32_t height;           // rows
    int32_t bits_per_sample;  // bits of one sample (one channel)
};

static_assert(sizeof(image_params) == 24);

// The data source's store of an image's parameters in flow mode.
using flow_record = image_params;

// A request to convert a delivered file into another format. The names are
// NUL-terminated text in the system code page. The unnamed words are
// skanvel's: this simulator reads `kind` 2 as "convert a file"; the others
// are recorded and otherwise ignored.
struct file_convert_request {
    int32_t kind;                // 2
    int32_t unset[3];            // not set by the data source
    int32_t source_count;        // 1
    const char* source_name;     // file to convert (the target name + ".src")
    int32_t source_length;       // bytes of source_name without the NUL
    int32_t target_format;       // TWFF_ value
    int32_t target_quality;      // JPEG quality 1..100
    int32_t target_compression;  // ICAP_COMPRESSION value
    int32_t target_reserved;     // 0
    int32_t target_count;        // 1
    const char* target_name;     // file to write
    int32_t target_length;       // bytes of target_name without the NUL
};

// A 16-byte option record; the file-format option lists its formats in these.
struct option_record16 {
    uint16_t code;       // TWFF_ value
    char extension[14];  // NUL-terminated file extension, e.g. "bmp"
};
static_assert(sizeof(option_record16) == 16);
inline bool operator==(const option_record16& a, const option_record16& b) {
    return a.code == b.code && std::memcmp(a.extension, b.extension, sizeof a.extension) == 0;
}

// Flags skanvel passes with each reported option value.
inline constexpr uint32_t kValueDefault = 0x01;
inline constexpr uint32_t kValueCurrent = 0x02;
inline constexpr uint32_t kValueMinimum = 0x04;
inline constexpr uint32_t kValueMaximum = 0x08;
inline constexpr uint32_t kValueStep = 0x10;

// Option value types (get_option_info) and constraints.
inline constexpr int32_t kTypeBool = 1;    // 1 byte
inline constexpr int32_t kTypeInt = 2;     // int32_t
inline constexpr int32_t kTypeFloat = 3;   // 32-bit float
inline constexpr int32_t kTypeString = 4;  // any other value: std::string (UTF-8)
inline constexpr int32_t kConstraintList = 1;
inline constexpr int32_t kConstraintRange = 2;
inline constexpr int32_t kConstraintNone = 0;

// Where the value callback stores what it is told; each pointer may be null
// (value not wanted). T is int32_t, bool, float, option_record16 or
// std::string, matching the callback.
template <class T>
struct option_values {
    T* default_value = nullptr;
    T* current = nullptr;
    T* minimum = nullptr;
    T* maximum = nullptr;
    T* step = nullptr;
    std::vector<T>* vector = nullptr;
    std::list<T>* list = nullptr;  // used only when vector is null
};

// A value callback: skanvel calls it once per reported value with a pointer
// to the value (of the callback's type), the value's flags and the
// option_values<T> the caller handed to get_option_values. Always true.
using value_sink = bool (*)(const void* value, uint32_t flags, void* values);

// Device events (poll_event)
inline constexpr int32_t kEventImageReady = 8;
inline constexpr int32_t kEventScanEnded = 0x1000;
inline constexpr int32_t kEventWindowClosed = 0x1001;
inline constexpr int32_t kEventScanRequested = 0x1002;

// Image kinds (take_image)
inline constexpr int32_t kImageNative = 0;
inline constexpr int32_t kImageFile = 1;
inline constexpr int32_t kImageMemory = 2;

// get_custom_data's answer when it reports the block's size.
inline constexpr int32_t kCustomDataSizeGiven = 258;

class scanned_image {
public:
    virtual uint32_t add_ref() = 0;           // 0
    virtual uint32_t release() = 0;           // 1
    virtual int32_t get_width() = 0;          // 2
    virtual int32_t get_bytes_per_row() = 0;  // 3
    virtual int32_t get_rows() = 0;           // 4
    virtual void unused_5() = 0;              // 5
    virtual void unused_6() = 0;              // 6
    virtual void unused_7() = 0;              // 7
    virtual uint32_t get_size() = 0;          // 8: bytes
    virtual void unused_9() = 0;              // 9
    // Next chunk at the offset; sets *length to its size. Null at the end.
    // The chunk stays valid until the next call on the image.
    virtual const uint8_t* read_chunk(uint32_t offset_low, uint32_t offset_high,
                                      uint32_t* length) = 0;  // 10
    // Copies up to *length bytes from the offset; sets *length to the bytes
    // copied. 0 = read.
    virtual int32_t read_into(void* destination, uint32_t* length, uint32_t offset_low,
                              uint32_t offset_high) = 0;  // 11
    // The file that already holds the image, or "".
    virtual std::string get_temp_file_name() = 0;            // 12
    virtual void set_keep_file(int32_t keep) = 0;            // 13
    virtual void fill_flow_record(flow_record* record) = 0;  // 14

protected:
    ~scanned_image() = default;
};

// The option getters in table order, as X(name, position): each answers the
// option number behind one capability, -1 when the option is absent. From
// position 16 the custom ids 0x8801 + g (position 16 + g) and the standard
// ones; position 86 is a placeholder between the two lists.
// clang-format off
#define SKANVEL_OPTION_GETTERS_16_85(X) \
    X(option_8801, 16) \
    X(option_8802, 17) \
    X(auto_color_option, 18) \
    X(option_8804, 19) \
    X(option_8805, 20) \
    X(option_8806, 21) \
    X(option_8807, 22) \
    X(option_8808, 23) \
    X(option_8809, 24) \
    X(option_880A, 25) \
    X(option_880B, 26) \
    X(option_880C, 27) \
    X(option_880D, 28) \
    X(option_880E, 29) \
    X(option_880F, 30) \
    X(option_8810, 31) \
    X(option_8811, 32) \
    X(option_8812, 33) \
    X(option_8813, 34) \
    X(option_8814, 35) \
    X(option_8815, 36) \
    X(option_8816, 37) \
    X(option_8817, 38) \
    X(resolution_option, 39) \
    X(option_8819, 40) \
    X(option_881A, 41) \
    X(option_881B, 42) \
    X(auto_deskew_option, 43) \
    X(option_881D, 44) \
    X(brightness_option, 45) \
    X(contrast_option, 46) \
    X(gamma_option, 47) \
    X(auto_border_detection_option, 48) \
    X(option_8822, 49) \
    X(option_8823, 50) \
    X(option_8824, 51) \
    X(option_8825, 52) \
    X(option_8826, 53) \
    X(option_8827, 54) \
    X(option_8828, 55) \
    X(option_8829, 56) \
    X(option_8092, 57) \
    X(option_882B, 58) \
    X(double_feed_detection_option, 59) \
    X(option_882D, 60) \
    X(option_882E, 61) \
    X(xfer_count_option, 62) \
    X(option_8830, 63) \
    X(option_8831, 64) \
    X(option_8832, 65) \
    X(option_8107, 66) \
    X(option_8834, 67) \
    X(option_8835, 68) \
    X(option_8836, 69) \
    X(option_8113, 70) \
    X(noncolor_pixel_type_option, 71) \
    X(color_mode_option, 72) \
    X(option_8022, 73) \
    X(paper_size_option, 74) \
    X(orientation_option, 75) \
    X(auto_size_option, 76) \
    X(auto_crop_option, 77) \
    X(rotation_option, 78) \
    X(duplex_option, 79) \
    X(option_8097, 80) \
    X(discard_blank_option, 81) \
    X(option_8091, 82) \
    X(option_8037, 83) \
    X(filter_option, 84) \
    X(option_8007, 85)

#define SKANVEL_OPTION_GETTERS_87_94(X) \
    X(file_format_option, 87) \
    X(serial_number_option, 88) \
    X(option_8111, 89) \
    X(option_8114, 90) \
    X(option_8105, 91) \
    X(option_8104, 92) \
    X(option_8025, 93) \
    X(option_8200, 94)
// clang-format on

class scanner_device {
public:
    virtual uint32_t add_ref() = 0;                       // 0
    virtual uint32_t release() = 0;                       // 1
    virtual int32_t start_scan() = 0;                     // 2: 0 = started
    virtual void stop_scan() = 0;                         // 3
    virtual int32_t poll_event() = 0;                     // 4
    virtual bool wait_image(int32_t wait) = 0;            // 5: -1 waits; false = none left
    virtual int32_t get_image_count(int32_t wait) = 0;    // 6: -1 waits, 0 at once
    virtual scanned_image* take_image(int32_t kind) = 0;  // 7: kImageNative/File/Memory
    virtual bool get_image_params(image_params* params, uint32_t* compressed_size) = 0;  // 8
    virtual bool is_online() = 0;                                                        // 9
    virtual bool is_paper_loaded() = 0;                                                  // 10
    virtual bool get_option_info(int32_t option, int32_t* value_type, int32_t* constraint,
                                 void* reserved) = 0;                                   // 11
    virtual bool get_option_values(int32_t option, value_sink sink, void* values) = 0;  // 12
    virtual int32_t set_option_value(int32_t option, const void* value) = 0;  // 13: 0 = accepted
    virtual int32_t convert_image_file(const file_convert_request* request) = 0;  // 14
    virtual void unused_15() = 0;                                                 // 15
    // Option getters, positions 16 to 94 (see SKANVEL_OPTION_GETTERS_16_85).
#define SKANVEL_DECLARE_GETTER(name, position) virtual int32_t name() = 0;
    SKANVEL_OPTION_GETTERS_16_85(SKANVEL_DECLARE_GETTER)
    virtual void unused_86() = 0;  // 86
    SKANVEL_OPTION_GETTERS_87_94(SKANVEL_DECLARE_GETTER)
#undef SKANVEL_DECLARE_GETTER
    virtual void unused_95() = 0;  // 95
    // mode 1 = scan, 0 = settings only; true = shown.
    virtual bool show_ui(void* parent, int32_t mode, bool indicators) = 0;  // 96
    virtual bool show_indicator(void* parent) = 0;                          // 97
    virtual void hide_ui() = 0;                                             // 98
    virtual bool has_ui() = 0;                                              // 99
    virtual void set_xfer_mech(uint32_t mechanism) = 0;  // 100: ICAP_XFERMECH value
    virtual int32_t set_compression(uint32_t compression, int32_t reserved) = 0;  // 101
    // buffer null: asks the size. kCustomDataSizeGiven = *size holds the size.
    virtual int32_t get_custom_data(void* buffer, uint32_t* size) = 0;     // 102
    virtual int32_t set_custom_data(const void* data, uint32_t size) = 0;  // 103

protected:
    ~scanner_device() = default;
};

// Table positions, for the tests that call by position and for the simulator.
inline constexpr int kFirstOptionGetter = 16;  // getter of custom id 0x8801
inline constexpr int kOptionGetterCount = 54;
inline constexpr int kDeviceOperationCount = 104;
inline constexpr int kImageOperationCount = 15;

}  // namespace skanvel

// The four exports, looked up by name.
extern "C" {
typedef int32_t (*skanvel_initialize_fn)(int32_t reserved);
typedef int32_t (*skanvel_uninitialize_fn)(int32_t reserved);
// Hands out a device in *device (the caller holds one reference); the result
// code matters only when no device is handed out.
typedef int32_t (*skanvel_open_scanner_fn)(uint32_t device_word, skanvel::scanner_device** device);
// Non-zero: the scanner with this device word is connected.
typedef int32_t (*skanvel_is_scanner_online_fn)(uint32_t device_word);
}
