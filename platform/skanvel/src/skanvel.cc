// The simulated scanner library: the four exports and the device and image
// objects, driven by the simulator state (skanvel_sim/sim.h).
//
// Objects are never freed while the library is loaded: a released object
// keeps its shell, so a call through a stale reference is recorded as a
// violation instead of corrupting memory. The shells go when the library is
// unloaded.
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "convert.h"
#include "page_bytes.h"
#include "skanvel/scanner_device.h"
#include "skanvel_sim/sim.h"
#include "twain/twain_defs.h"

// C linkage and default visibility export these entry points under their plain names.
#define SKANVEL_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using skanvel_sim::log_call;
using skanvel_sim::sim;
using skanvel_sim::violation;

// Lower-case hex without padding, e.g. 269 → "0x10d".
std::string hex(uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%" PRIx32, v);
    return buf;
}

// A null pointer is written as "0", so log entries for it read the same on every platform.
std::string ptr_text(const void* p) {
    if (!p) return "0";
    char buf[24];
    std::snprintf(buf, sizeof buf, "0x%" PRIxPTR, reinterpret_cast<uintptr_t>(p));
    return buf;
}

// ---------------------------------------------------------------------------
class sim_image final : public skanvel::scanned_image {
public:
    // Picks the delivered bytes by kind: a DIB for native, a BMP file for file, and otherwise the
    // script's compressed bytes or, without them, the raw rows. Scripts without a page deliver
    // shared_bytes or a copy of bytes. bytes_ must be set before write_temp_file, which writes it
    // out.
    sim_image(int id, skanvel_sim::image script, int32_t kind)
        : id_(id), script_(std::move(script)) {
        if (script_.page) {
            const skanvel_sim::page_pixels& page = *script_.page;
            bytes_ = kind == skanvel::kImageNative
                         ? skanvel_sim::share(skanvel_impl::page_to_dib(page))
                     : kind == skanvel::kImageFile
                         ? skanvel_sim::share(skanvel_impl::page_to_bmp_file(page))
                     : script_.compressed ? script_.compressed
                                          : skanvel_sim::share(skanvel_impl::page_to_rows(page));
        } else if (script_.shared_bytes) {
            bytes_ = script_.shared_bytes;
        } else {
            bytes_ = skanvel_sim::share(script_.bytes);
        }
        if (sim().scn.record_deliveries) sim().deliveries.push_back({id_, kind, bytes_});
        if (script_.in_temp_file) write_temp_file();
        ++sim().live_images;
    }

    // Not logged, unlike release; only the count changes.
    uint32_t add_ref() override {
        if (!alive("add_ref")) return 0;
        return ++refs_;
    }
    // Returns the new count. At zero, die frees the data, but the object stays in image_shells, so
    // any later call is caught by alive.
    uint32_t release() override {
        if (!alive("release")) return 0;
        log("release()");
        if (--refs_ == 0) die();
        return refs_;
    }
    int32_t get_width() override {
        if (!alive("get_width")) return 0;
        log("get_width()");
        // A negative scripted width means "use the parameters"; the same holds for rows and bytes
        // per row below.
        return script_.width >= 0 ? script_.width : script_.params.width;
    }
    int32_t get_bytes_per_row() override {
        if (!alive("get_bytes_per_row")) return 0;
        log("get_bytes_per_row()");
        return script_.bytes_per_row >= 0 ? script_.bytes_per_row : script_.params.bytes_per_line;
    }
    int32_t get_rows() override {
        if (!alive("get_rows")) return 0;
        log("get_rows()");
        return script_.rows >= 0 ? script_.rows : script_.params.height;
    }
    void unused_5() override { placeholder(5); }
    void unused_6() override { placeholder(6); }
    void unused_7() override { placeholder(7); }
    uint32_t get_size() override {
        if (!alive("get_size")) return 0;
        return static_cast<uint32_t>(bytes_->size());
    }
    void unused_9() override { placeholder(9); }
    // The offset joins the two 32-bit halves. Reads stop at the smaller of the data size and
    // end_after, e.g. 1000 bytes with end_after 600: offset 500 and length 300 give 100 bytes.
    const uint8_t* read_chunk(uint32_t offset_low, uint32_t offset_high,
                              uint32_t* length) override {
        if (!alive("read_chunk")) return nullptr;
        log("read_chunk(" + std::to_string(offset_low) + "," + std::to_string(offset_high) + "," +
            (length ? std::to_string(*length) : std::string("null")) + ")");
        if (!length) {
            violation("image.read_chunk without a length");
            return nullptr;
        }
        const uint64_t offset = (static_cast<uint64_t>(offset_high) << 32) | offset_low;
        const uint64_t end = std::min<uint64_t>(bytes_->size(), script_.end_after);
        if (offset >= end) return nullptr;
        uint64_t n = std::min<uint64_t>(*length, end - offset);
        if (script_.chunk_size) n = std::min<uint64_t>(n, script_.chunk_size);
        // With oversize_chunks the chunk is always chunk_size long, even past the end: 10 real
        // bytes and chunk_size 64 give 54 bytes of 0xEE filler and a length of 64.
        if (script_.oversize_chunks && script_.chunk_size) n = script_.chunk_size;
        if (n == 0) return nullptr;  // nothing asked for: no chunk, so no caller loop spins
        // A fresh copy per call: a caller holding on to an older chunk sees
        // ASan complain instead of silently reading the next one.
        chunk_.reset(new uint8_t[n]);
        const uint64_t real = std::min<uint64_t>(n, end - offset);
        std::memcpy(chunk_.get(), bytes_->data() + offset, real);
        std::memset(chunk_.get() + real, 0xEE, n - real);
        *length = static_cast<uint32_t>(n);
        return chunk_.get();
    }
    // A scripted error is returned before length is touched. Otherwise up to *length bytes are
    // copied; an offset at or past the end copies none, sets length to 0 and still returns 0.
    // destination may be null only when *length is 0.
    int32_t read_into(void* destination, uint32_t* length, uint32_t offset_low,
                      uint32_t offset_high) override {
        if (!alive("read_into")) return -1;
        log("read_into(" + (length ? std::to_string(*length) : std::string("null")) + "," +
            std::to_string(offset_low) + "," + std::to_string(offset_high) + ")");
        if (!length || (!destination && *length)) {
            violation("image.read_into without a buffer or length");
            return -1;
        }
        if (script_.read_into_result != 0) return script_.read_into_result;
        const uint64_t offset = (static_cast<uint64_t>(offset_high) << 32) | offset_low;
        const uint64_t end = std::min<uint64_t>(bytes_->size(), script_.end_after);
        const uint64_t n = offset >= end ? 0 : std::min<uint64_t>(*length, end - offset);
        if (n) std::memcpy(destination, bytes_->data() + offset, n);
        *length = static_cast<uint32_t>(n);
        return 0;
    }
    std::string get_temp_file_name() override {
        if (!alive("get_temp_file_name")) return {};
        log("get_temp_file_name()");
        // Empty when no temporary file was written.
        return temp_file_;
    }
    void set_keep_file(int32_t keep) override {
        if (!alive("set_keep_file")) return;
        log("set_keep_file(" + std::to_string(keep) + ")");
        keep_file_ = keep != 0;
    }
    void fill_flow_record(skanvel::flow_record* record) override {
        if (!alive("fill_flow_record")) return;
        log("fill_flow_record()");
        if (!record) {
            violation("image.fill_flow_record without a record");
            return;
        }
        *record = script_.params;
    }

    // True once the final release has run; the shell itself stays allocated.
    bool dead() const { return refs_ == 0; }

private:
    void log(const std::string& call) { log_call("image#" + std::to_string(id_) + "." + call); }
    bool alive(const char* op) {
        if (refs_ > 0) return true;
        violation("image#" + std::to_string(id_) + "." + op + " after its final release");
        return false;
    }
    void placeholder(int slot) {
        violation("scanned_image slot " + std::to_string(slot) +
                  " called (never used by the data source)");
    }
    // Deletes the temporary file unless set_keep_file asked to keep it; the path stays listed in
    // sim().temp_files either way.
    void die() {
        --sim().live_images;
        if (!temp_file_.empty() && !keep_file_) ::unlink(temp_file_.c_str());
        bytes_.reset();
        chunk_.reset();
    }
    // An unset or empty TMPDIR falls back to /tmp. mkstemp rewrites the XXXXXX in place, hence the
    // writable, null-terminated copy of the pattern.
    void write_temp_file() {
        const char* dir = std::getenv("TMPDIR");
        std::string pattern = std::string(dir && *dir ? dir : "/tmp") + "/skanvelXXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        const int fd = ::mkstemp(name.data());
        if (fd < 0) {
            violation("cannot create a temporary image file");
            return;
        }
        const ssize_t written = ::write(fd, bytes_->data(), bytes_->size());
        ::close(fd);
        // A short write is recorded, but the name is still kept and handed out.
        if (written != static_cast<ssize_t>(bytes_->size()))
            violation("short write of a temporary image file");
        temp_file_ = name.data();
        sim().temp_files.push_back(temp_file_);
    }

    int id_;
    skanvel_sim::image script_;
    // Shared, never changed: a large scripted image or a recorded delivery is not copied.
    std::shared_ptr<const std::vector<uint8_t>> bytes_;
    std::unique_ptr<uint8_t[]> chunk_;
    std::string temp_file_;
    bool keep_file_ = false;
    // A new image starts with the one reference take_image hands to its caller.
    uint32_t refs_ = 1;
};

// Owns every image ever taken; nothing is erased, so shells live until static destruction at
// unload.
std::vector<std::unique_ptr<sim_image>>& image_shells() {
    static std::vector<std::unique_ptr<sim_image>> shells;
    return shells;
}

// ---------------------------------------------------------------------------
// What the profile's set_option_value answers for a value the option does not
// take (outside its list or range), as a real scanner refuses it.
constexpr int32_t kValueRefused = 0x10A;

// The written value in the type of the option; none for records.
std::optional<skanvel_sim::option_value> decode_write(const skanvel_sim::option& o,
                                                      const skanvel_sim::write& w) {
    using skanvel_sim::option_value;
    // The type comes from the current value's alternative when a report is current, otherwise from
    // value_type. Indices 0–3 are taken as bool, int32_t, float and string; any other index, which
    // records would have, gives no value.
    const skanvel_sim::option_value* model = nullptr;
    for (const auto& r : o.reports)
        if (r.flags & skanvel::kValueCurrent) model = &r.value;
    option_value v;
    uint32_t raw = 0;
    // At most four bytes are read, in host byte order; a shorter write leaves the upper bytes
    // zero.
    if (!w.bytes.empty())
        std::memcpy(&raw, w.bytes.data(), std::min<size_t>(w.bytes.size(), sizeof raw));
    const size_t kind = model                                 ? model->index()
                        : o.value_type == skanvel::kTypeBool  ? 0
                        : o.value_type == skanvel::kTypeInt   ? 1
                        : o.value_type == skanvel::kTypeFloat ? 2
                                                              : 3;
    switch (kind) {
        case 0:
            // A 1-byte write of 0x01 is true. A 4-byte write of 0x00000100 has a zero low byte but
            // a non-zero whole, so it is true as well.
            v = (raw & 0xFF) != 0 || (w.bytes.size() > 1 && raw != 0);
            break;
        case 1:
            v = static_cast<int32_t>(raw);
            break;
        case 2: {
            float f;
            // The four bytes are reinterpreted as the float's own bit pattern, not converted from
            // an integer.
            std::memcpy(&f, &raw, sizeof f);
            v = f;
            break;
        }
        case 3:
            v = w.text;
            break;
        default:
            return std::nullopt;  // records are not written
    }
    return v;
}

// -1, 0 or 1 as `a` lies below, at or above `b`, when both hold a number of
// the same type; 0 otherwise.
int compare_numbers(const skanvel_sim::option_value& a, const skanvel_sim::option_value& b) {
    // Mismatched or non-numeric alternatives compare as 0, which option_takes reads as inside the
    // range; a float written to an int range therefore passes the bounds check.
    return std::visit(
        [](const auto& x, const auto& y) -> int {
            using X = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<X, std::decay_t<decltype(y)>> && std::is_arithmetic_v<X>)
                return x < y ? -1 : y < x ? 1 : 0;
            return 0;
        },
        a, b);
}

// Whether a list option lists the value, or a range option's minimum and
// maximum hold it (an integer range also on its step); other options take
// any value of their type.
bool option_takes(const skanvel_sim::option& o, const skanvel_sim::option_value& v) {
    // Step reports are skipped. Matching needs the same alternative, so int32_t 200 does not match
    // float 200.0.
    if (o.constraint == skanvel::kConstraintList) {
        for (const auto& r : o.reports)
            if (!(r.flags & skanvel::kValueStep) && r.value == v) return true;
        return false;
    }
    if (o.constraint != skanvel::kConstraintRange) return true;
    const skanvel_sim::option_value *min = nullptr, *max = nullptr, *step = nullptr;
    for (const auto& r : o.reports) {
        if (r.flags & skanvel::kValueMinimum) min = &r.value;
        if (r.flags & skanvel::kValueMaximum) max = &r.value;
        if (r.flags & skanvel::kValueStep) step = &r.value;
    }
    // A range without both bounds takes any value.
    if (!min || !max) return true;
    if (compare_numbers(v, *min) < 0 || compare_numbers(v, *max) > 0) return false;
    // Only integer ranges check the step, counted from the minimum: sharpness 0..100 step 5
    // refuses 52 (remainder 2) and takes 55. A step of zero or less accepts any value.
    if (const auto* i = std::get_if<int32_t>(&v); i && step && step->index() == v.index()) {
        const int64_t s = std::get<int32_t>(*step);
        return s <= 0 || (static_cast<int64_t>(*i) - std::get<int32_t>(*min)) % s == 0;
    }
    return true;
}

// A list keeps every value it offers: only the current flag moves.
void move_current_in_list(skanvel_sim::option& o, const skanvel_sim::option_value& v) {
    // Clears the current flag everywhere and sets it on the first non-step report equal to v; when
    // none is equal, no report is left current.
    bool placed = false;
    for (auto& r : o.reports) {
        r.flags &= ~skanvel::kValueCurrent;
        if (!placed && !(r.flags & skanvel::kValueStep) && r.value == v) {
            r.flags |= skanvel::kValueCurrent;
            placed = true;
        }
    }
}

// Storing a written value as the option's new current value.
void apply_write(skanvel_sim::option& o, const skanvel_sim::option_value& v) {
    // The current flag moves to the new value: a report that stood only for
    // the current value goes, others lose the flag.
    std::vector<skanvel_sim::report> kept;
    // For brightness (min 0, max 255, step 1, default 128, current 128), writing 200 drops the
    // current report and appends {200, current}. Writing 255 flags the maximum report as current
    // instead of appending, and writing 1 appends, because the step report is skipped.
    for (auto r : o.reports) {
        if (r.flags == skanvel::kValueCurrent) continue;
        r.flags &= ~skanvel::kValueCurrent;
        kept.push_back(std::move(r));
    }
    bool placed = false;
    for (auto& r : kept) {
        if (!(r.flags & skanvel::kValueStep) && r.value == v) {
            r.flags |= skanvel::kValueCurrent;
            placed = true;
            break;
        }
    }
    if (!placed) kept.push_back({v, skanvel::kValueCurrent});
    o.reports = std::move(kept);
}

// An int32_t current value is returned as it is and a bool as 0 or 1; any other type, or no
// current value, gives the fallback.
template <class T>
int32_t current_int(int getter, T fallback) {
    const auto* v = skanvel_sim::current_value(getter);
    if (v && std::holds_alternative<int32_t>(*v)) return std::get<int32_t>(*v);
    if (v && std::holds_alternative<bool>(*v)) return std::get<bool>(*v) ? 1 : 0;
    return fallback;
}

constexpr int32_t kAllImages = -1;  // transfer count: until the feeder is empty

// The largest sheet the profile scanner takes (US legal), the area it reports
// before a page waits.
constexpr double kBedWidthInches = 8.5;
constexpr double kBedHeightInches = 14.0;

// The parameters of an image of the whole bed at the current resolution and
// colour mode.
skanvel::image_params bed_params() {
    const int dpi = current_int(skanvel_sim::getters::resolution, 200);
    const bool group4 = sim().compression == TWCP_GROUP4;
    const int mode = group4 ? TWPT_BW : current_int(skanvel_sim::getters::color_mode, TWPT_RGB);
    const int bits = mode == TWPT_RGB ? 24 : mode == TWPT_GRAY ? 8 : 1;
    skanvel::image_params p{};
    p.colour = mode == TWPT_RGB ? 1 : 0;
    p.width = static_cast<int32_t>(kBedWidthInches * dpi + 0.5);
    p.height = static_cast<int32_t>(kBedHeightInches * dpi + 0.5);
    p.bytes_per_line = (p.width * bits + 7) / 8;
    p.bits_per_sample = mode == TWPT_RGB ? 8 : bits;
    return p;
}

// Pages a profile scan feeds.
void feed_pages() {
    auto& st = sim();
    const int dpi = current_int(skanvel_sim::getters::resolution, 200);
    // Group 4 compression scans black and white.
    const bool group4 = st.compression == TWCP_GROUP4;
    const int mode = group4 ? TWPT_BW : current_int(skanvel_sim::getters::color_mode, TWPT_RGB);
    const int paper = current_int(skanvel_sim::getters::paper_size, TWSS_A4);
    const bool duplex = current_int(skanvel_sim::getters::duplex, 0) != 0;
    // The feeder's sheets, each side an image with duplex; a transfer count
    // (not -1) stops the scan after that many images.
    const int in_feeder = st.scn.pages_per_scan * (duplex ? 2 : 1);
    const int32_t count = current_int(skanvel_sim::getters::xfer_count, kAllImages);
    // Three sheets in duplex give 6 images in the feeder; a count of 4 gives 4, while 10, 0 or -1
    // give 6.
    const int images = count > 0 && count < in_feeder ? count : in_feeder;
    // Rendered on a thread of their own: the renderer keeps a per-thread font
    // cache, and a thread-local object with a destructor keeps its library
    // mapped until its thread ends, while libskanvel.so must unload when the
    // data source lets it go.
    std::vector<skanvel_sim::page_pixels> rendered(images > 0 ? images : 0);
    std::exception_ptr failure;
    std::thread renderer([&] {
        try {
            // pages_fed is advanced on the renderer thread, but the join comes before anything
            // else reads it, so pages are numbered in order across scans.
            for (auto& page : rendered)
                page = skanvel_impl::render_document_page(st.pages_fed++, dpi, mode, paper);
        } catch (...) {
            failure = std::current_exception();
        }
    });
    renderer.join();
    // A rendering failure is rethrown before any page is queued, though pages_fed has already
    // moved on.
    if (failure) std::rethrow_exception(failure);
    for (auto& pixels : rendered) {
        std::shared_ptr<const skanvel_sim::page_pixels> page =
            skanvel_sim::share(std::move(pixels));
        skanvel_sim::image img;
        img.params.colour = page->bits_per_pixel == 24 ? 1 : 0;
        img.params.bytes_per_line = page->bytes_per_line();
        img.params.width = page->width;
        img.params.height = page->height;
        img.params.bits_per_sample = page->bits_per_pixel == 24 ? 8 : page->bits_per_pixel;
        // The group 4 strip becomes the compressed bytes, which sim_image delivers for kinds other
        // than native and file; compressed_size is reported through get_image_params.
        if (group4) {
            auto g4 = skanvel_sim::share(skanvel_impl::encode_group4(*page));
            img.compressed_size = static_cast<uint32_t>(g4->size());
            img.compressed = std::move(g4);
        }
        img.page = std::move(page);
        st.scn.images.push_back(std::move(img));
    }
}

// ---------------------------------------------------------------------------
class sim_device final : public skanvel::scanner_device {
public:
    // Counted live from creation; release takes the count down again at zero.
    sim_device() { ++sim().live_devices; }

    uint32_t add_ref() override {
        if (!alive(0)) return 0;
        log("add_ref()");
        return ++refs_;
    }
    uint32_t release() override {
        if (!alive(1)) return 0;
        log("release()");
        if (--refs_ == 0) --sim().live_devices;
        return refs_;
    }
    // A scripted non-zero result is returned before any state changes. The profile starts a scan
    // and renders all of its pages here, synchronously.
    int32_t start_scan() override {
        if (!alive(2)) return -1;
        log("start_scan()");
        auto& st = sim();
        if (st.scn.start_scan_result != 0) return st.scn.start_scan_result;
        if (st.scn.profile) {
            st.scanning = true;
            st.announced = false;
            feed_pages();
        }
        return 0;
    }
    void stop_scan() override {
        if (!alive(3)) return;
        log("stop_scan()");
        sim().scanning = false;
    }
    // Scripted events are served first, in order; with none left, the profile derives one, and
    // otherwise 0. Every poll is logged with its result.
    int32_t poll_event() override {
        if (!alive(4)) return 0;
        auto& st = sim();
        int32_t event = 0;
        if (!st.scn.events.empty()) {
            event = st.scn.events.front();
            st.scn.events.pop_front();
        } else if (st.scn.profile) {
            event = profile_event();
        }
        log("poll_event() -> " + hex(static_cast<uint32_t>(event)));
        return event;
    }
    bool wait_image(int32_t wait) override {
        if (!alive(5)) return false;
        log("wait_image(" + std::to_string(wait) + ")");
        // A wait of -1 first moves the late images into the queue.
        if (wait == -1) scan_late_images();
        return !sim().scn.images.empty();
    }
    int32_t get_image_count(int32_t wait) override {
        if (!alive(6)) return 0;
        log("get_image_count(" + std::to_string(wait) + ")");
        if (wait == -1) scan_late_images();
        return static_cast<int32_t>(sim().scn.images.size());
    }
    // Returns null on an empty queue. Otherwise the front script becomes a new image with the next
    // id; image_shells owns it, and the caller holds its one reference.
    skanvel::scanned_image* take_image(int32_t kind) override {
        if (!alive(7)) return nullptr;
        log("take_image(" + std::to_string(kind) + ")");
        auto& st = sim();
        if (st.scn.images.empty()) return nullptr;
        skanvel_sim::image script = std::move(st.scn.images.front());
        st.scn.images.pop_front();
        image_shells().push_back(
            std::make_unique<sim_image>(st.next_image_id++, std::move(script), kind));
        return image_shells().back().get();
    }
    bool get_image_params(skanvel::image_params* params, uint32_t* compressed_size) override {
        if (!alive(8)) return false;
        log(std::string("get_image_params(") + (compressed_size ? "size" : "null") + ")");
        if (!params) {
            violation("get_image_params without a record");
            return false;
        }
        const auto& images = sim().scn.images;
        // Before a page waits, a real scanner reports its whole bed.
        if (images.empty() && sim().scn.profile) {
            *params = bed_params();
            if (compressed_size) *compressed_size = 0;
            return true;
        }
        if (images.empty()) return false;
        *params = images.front().params;
        if (compressed_size) *compressed_size = images.front().compressed_size;
        // The parameters are filled in even when params_ok makes the result false.
        return images.front().params_ok;
    }
    bool is_online() override {
        if (!alive(9)) return false;
        log("is_online()");
        return sim().scn.is_online;
    }
    bool is_paper_loaded() override {
        if (!alive(10)) return false;
        log("is_paper_loaded()");
        return sim().scn.paper_loaded;
    }
    bool get_option_info(int32_t number, int32_t* value_type, int32_t* constraint, void*) override {
        if (!alive(11)) return false;
        log("get_option_info(" + std::to_string(number) + ")");
        const skanvel_sim::option* o = skanvel_sim::option_numbered(number);
        // An option not marked described answers false here, though get_option_values still lists
        // its values.
        if (!o || !o->described) return false;
        if (value_type) *value_type = o->value_type;
        if (constraint) *constraint = o->constraint;
        return true;
    }
    bool get_option_values(int32_t number, skanvel::value_sink sink, void* values) override {
        if (!alive(12)) return false;
        log("get_option_values(" + std::to_string(number) + ")");
        if (!sink) {
            violation("get_option_values without a value callback");
            return false;
        }
        const skanvel_sim::option* o = skanvel_sim::option_numbered(number);
        if (!o) return false;
        // Copy first: a callback must not see the table change under it.
        const std::vector<skanvel_sim::report> reports = o->reports;
        for (const auto& r : reports) {
            // The sink gets a pointer to the stored alternative inside the local copy, valid only
            // during the callback.
            std::visit([&](const auto& v) { sink(&v, r.flags, values); }, r.value);
        }
        return true;
    }
    int32_t set_option_value(int32_t number, const void* value) override {
        if (!alive(13)) return -1;
        log("set_option_value(" + std::to_string(number) + ")");
        skanvel_sim::write w;
        w.option = number;
        skanvel_sim::option* o = skanvel_sim::option_numbered(number);
        if (!value) {
            violation("set_option_value without a value");
            return -1;
        }
        const int32_t type = o ? o->value_type : skanvel::kTypeInt;
        if (type == skanvel::kTypeBool || type == skanvel::kTypeInt ||
            type == skanvel::kTypeFloat) {
            // Numeric writes read the option's write_width bytes if set, otherwise 1 for bool and
            // 4 for the rest. Other types read value as a std::string.
            const size_t width = o && o->write_width          ? o->write_width
                                 : type == skanvel::kTypeBool ? 1
                                                              : 4;
            w.bytes.assign(static_cast<const uint8_t*>(value),
                           static_cast<const uint8_t*>(value) + width);
        } else {
            w.text = *static_cast<const std::string*>(value);
        }
        // An unknown option number is treated as an int, recorded with this fixed answer, and
        // changes nothing.
        w.result = o ? o->write_result : 0x100;
        const std::optional<skanvel_sim::option_value> v =
            o ? decode_write(*o, w) : std::optional<skanvel_sim::option_value>();
        // The profile scanner takes only what its options offer; a scripted
        // scenario answers as scripted.
        const bool profile = sim().scn.profile;
        // E.g. resolution 250 is not in the profile's list, so the write is refused and the
        // current value stays as it is.
        if (profile && v && w.result == 0 && !option_takes(*o, *v)) w.result = kValueRefused;
        if (v && w.result == 0 && o->write_updates_current) {
            // Profile lists only move the flag, so every offered value stays listed. Ranges and
            // plain options go through apply_write.
            if (profile && o->constraint == skanvel::kConstraintList) {
                move_current_in_list(*o, *v);
            } else {
                apply_write(*o, *v);
            }
        }
        sim().writes.push_back(w);
        return w.result;
    }
    int32_t convert_image_file(const skanvel::file_convert_request* request) override {
        if (!alive(14)) return -1;
        log("convert_image_file()");
        if (!request || !request->source_name || !request->target_name) {
            violation("convert_image_file without a request or names");
            return -1;
        }
        skanvel_sim::conversion c;
        c.request = *request;
        c.source_name = request->source_name;
        c.target_name = request->target_name;
        // The record keeps the names as strings and nulls the pointers, so it never points into
        // the caller's memory.
        c.request.source_name = c.request.target_name = nullptr;  // names kept as strings
        std::ifstream in(c.source_name, std::ios::binary);
        c.source_existed = static_cast<bool>(in);
        auto& st = sim();
        st.conversions.push_back(c);
        // An unknown kind is recorded but the conversion still goes ahead.
        if (request->kind != 2) violation("convert_image_file with an unknown request kind");
        if (st.scn.profile) {
            return skanvel_impl::convert_bmp_file(c.source_name, c.target_name,
                                                  request->target_format, request->target_quality,
                                                  request->target_compression);
        }
        // Scripted: the scenario's answer; a success copies the source.
        int32_t result = st.scn.convert_result;
        // A scripted success still fails when the source could not be opened.
        if (result == 0 && !c.source_existed) result = skanvel_impl::kConvertSourceMissing;
        if (result == 0) {
            std::vector<char> data((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
            // The target is truncated first, then receives a byte-for-byte copy of the source.
            std::ofstream out(c.target_name, std::ios::binary | std::ios::trunc);
            out.write(data.data(), static_cast<std::streamsize>(data.size()));
            if (!out) result = skanvel_impl::kConvertWriteError;
        }
        return result;
    }
    void unused_15() override { placeholder(15); }

    // Option getters: the option number of the scenario's option at this position.
#define KV_GETTER(name, position) \
    int32_t name() override { return getter(position); }
    // Each getter returns the option number of the option stored at its position, or -1 when the
    // scenario has none there or after the final release.
    SKANVEL_OPTION_GETTERS_16_85(KV_GETTER)
    void unused_86() override { placeholder(86); }
    SKANVEL_OPTION_GETTERS_87_94(KV_GETTER)
#undef KV_GETTER
    void unused_95() override { placeholder(95); }

    bool show_ui(void* parent, int32_t mode, bool indicators) override {
        if (!alive(96)) return false;
        log("show_ui(" + ptr_text(parent) + "," + std::to_string(mode) + "," +
            std::to_string(indicators) + ")");
        auto& st = sim();
        // A false answer leaves the window closed and its mode unchanged.
        if (!st.scn.show_ui_result) return false;
        st.window_open = true;
        // profile_event reads this mode: 0 closes the window on the next poll, and 1 asks for one
        // scan.
        st.window_mode = mode;
        return true;
    }
    bool show_indicator(void* parent) override {
        if (!alive(97)) return false;
        log("show_indicator(" + ptr_text(parent) + ")");
        return sim().scn.show_indicator_result;
    }
    void hide_ui() override {
        if (!alive(98)) return;
        log("hide_ui()");
        sim().window_open = false;
    }
    bool has_ui() override {
        if (!alive(99)) return false;
        log("has_ui()");
        return sim().scn.has_ui;
    }
    // Logged only; the transfer mechanism changes nothing here.
    void set_xfer_mech(uint32_t mechanism) override {
        if (!alive(100)) return;
        log("set_xfer_mech(" + std::to_string(mechanism) + ")");
    }
    int32_t set_compression(uint32_t compression, int32_t reserved) override {
        if (!alive(101)) return -1;
        log("set_compression(" + std::to_string(compression) + "," + std::to_string(reserved) +
            ")");
        // TWCP_GROUP4 makes later scans and bed parameters black and white, with group 4 data. The
        // reserved argument is only logged.
        sim().compression = compression;
        return 0;
    }
    int32_t get_custom_data(void* buffer, uint32_t* size) override {
        if (!alive(102)) return -1;
        log(std::string("get_custom_data(") + (buffer ? "buffer" : "null") + "," +
            (size ? std::to_string(*size) : std::string("null")) + ")");
        auto& st = sim();
        if (!size) {
            violation("get_custom_data without a size");
            return -1;
        }
        // Any scripted answer other than "size given" is returned without touching buffer or size.
        if (st.scn.custom_data_answer != skanvel::kCustomDataSizeGiven)
            return st.scn.custom_data_answer;
        // With the profile's 8 bytes and a 4-byte buffer, 4 bytes are copied and *size becomes 4.
        // A null buffer only asks for the size.
        if (buffer) {
            const size_t n = std::min<size_t>(*size, st.scn.custom_data.size());
            if (n != 0)
                std::memcpy(buffer, st.scn.custom_data.data(), n);  // an empty block has no data
            *size = static_cast<uint32_t>(n);
        } else {
            *size = static_cast<uint32_t>(st.scn.custom_data.size());
        }
        return skanvel::kCustomDataSizeGiven;
    }
    int32_t set_custom_data(const void* data, uint32_t size) override {
        if (!alive(103)) return -1;
        log("set_custom_data(" + std::string(data ? "data" : "null") + "," + std::to_string(size) +
            ")");
        std::vector<uint8_t> block;
        // A null data pointer is recorded as an empty block.
        if (data)
            block.assign(static_cast<const uint8_t*>(data),
                         static_cast<const uint8_t*>(data) + size);
        auto& st = sim();
        st.custom_data_set.push_back(block);
        // Only non-null data replaces the profile's block, so non-null data with size 0 empties
        // it.
        if (st.scn.profile && data) st.scn.custom_data = block;
        return 0;
    }

private:
    void log(const std::string& call) { log_call(call); }
    // A caller that waits lets the scanner finish what it is still scanning.
    static void scan_late_images() {
        auto& scn = sim().scn;
        // Late images join the queue in their scripted order.
        while (!scn.late_images.empty()) {
            scn.images.push_back(std::move(scn.late_images.front()));
            scn.late_images.pop_front();
        }
    }
    bool alive(int position) {
        if (refs_ > 0) return true;
        violation(std::string("device.") + skanvel_sim::device_operation_name(position) +
                  " after its final release");
        return false;
    }
    void placeholder(int slot) {
        log(std::string(skanvel_sim::device_operation_name(slot)) + "()");
        violation("scanner_device slot " + std::to_string(slot) +
                  " called (never used by the data source)");
    }
    // Logs the call under its slot name from kDeviceNames.
    int32_t getter(int position) {
        if (!alive(position)) return -1;
        log(std::string(skanvel_sim::device_operation_name(position)) + "()");
        const skanvel_sim::option* o = skanvel_sim::option_at(position);
        return o ? o->number : -1;
    }
    // Checked in priority order. With a window in mode 1, the first poll asks for a scan. After
    // start_scan, one "image ready" is announced per scan, not per image; polls then give 0 until
    // the last image is taken, and the next poll ends the scan.
    int32_t profile_event() {
        auto& st = sim();
        if (st.window_open && st.window_mode == 0) {
            st.window_open = false;
            return skanvel::kEventWindowClosed;
        }
        if (st.window_open && st.window_mode == 1 && !st.scanning && st.scn.images.empty()) {
            st.window_mode = 2;  // the user pressed "scan" once
            return skanvel::kEventScanRequested;
        }
        if (st.scanning && !st.scn.images.empty() && !st.announced) {
            st.announced = true;
            return skanvel::kEventImageReady;
        }
        if (st.scanning && st.scn.images.empty()) {
            st.scanning = false;
            st.announced = false;
            return skanvel::kEventScanEnded;
        }
        return 0;
    }

    uint32_t refs_ = 1;
};

// Owns every device ever opened; none is erased before unload.
std::vector<std::unique_ptr<sim_device>>& device_shells() {
    static std::vector<std::unique_ptr<sim_device>> shells;
    return shells;
}

// The profile scanner is whichever model the source opens it for: its serial
// number and model name carry the device word's product id ("KV5103-0004711",
// "R5103").
void become_model(uint32_t device_word) {
    char product[8];
    // The low 16 bits as four upper-case hex digits: 0x5103 → "5103", 0x2B3C5103 → "5103".
    std::snprintf(product, sizeof product, "%04" PRIX32, device_word & 0xFFFFu);
    const std::pair<int, std::string> names[] = {
        {skanvel_sim::getters::serial_number, "KV" + std::string(product) + "-0004711"},
        {skanvel_sim::getters::model_name, "R" + std::string(product)}};
    for (const auto& [getter, text] : names) {
        skanvel_sim::option* o = skanvel_sim::option_at(getter);
        if (o == nullptr) continue;
        for (skanvel_sim::report& r : o->reports) {
            // Only the reports flagged current are rewritten; the empty defaults stay as they are.
            if ((r.flags & skanvel::kValueCurrent) != 0) r.value = text;
        }
    }
}

// Counted around loading and unloading, so a test can check that the library really left memory.
__attribute__((constructor)) void on_load() { ++sim().library_loads; }
__attribute__((destructor)) void on_unload() { ++sim().library_unloads; }

}  // namespace

SKANVEL_EXPORT int32_t initialize(int32_t reserved) {
    // Exceptions are turned into -1 so none crosses the C boundary; the same holds for the other
    // exports.
    try {
        log_call("initialize(" + std::to_string(reserved) + ")");
        // Marked initialized even when the scripted result is a failure.
        sim().initialized = true;
        return sim().scn.initialize_result;
    } catch (...) {
        return -1;
    }
}

SKANVEL_EXPORT int32_t uninitialize(int32_t reserved) {
    try {
        log_call("uninitialize(" + std::to_string(reserved) + ")");
        if (!sim().initialized) violation("uninitialize without initialize");
        sim().initialized = false;
        return 0;
    } catch (...) {
        return -1;
    }
}

SKANVEL_EXPORT int32_t open_scanner(uint32_t device_word, skanvel::scanner_device** device) {
    try {
        log_call("open_scanner(" + hex(device_word) + ")");
        if (!device) {
            violation("open_scanner without a device reference");
            return 0x100;
        }
        *device = nullptr;
        auto& st = sim();
        // Opening before initialize is recorded but still goes ahead.
        if (!st.initialized) violation("open_scanner before initialize");
        if (st.scn.profile) become_model(device_word);
        // Whether a device is created is scripted apart from open_result, so a failing open can
        // still hand one out.
        if (st.scn.open_gives_device) {
            device_shells().push_back(std::make_unique<sim_device>());
            *device = device_shells().back().get();
        }
        return st.scn.open_result;
    } catch (...) {
        return -1;
    }
}

#ifndef SKANVEL_NO_ONLINE_EXPORT
SKANVEL_EXPORT int32_t is_scanner_online(uint32_t device_word) {
    try {
        log_call("is_scanner_online(" + hex(device_word) + ")");
        return sim().scn.online_result;
    } catch (...) {
        // A failure here answers 0.
        return 0;
    }
}
#endif

#undef SKANVEL_EXPORT
