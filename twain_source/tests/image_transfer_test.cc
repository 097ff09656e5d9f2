// Native and memory transfers and the memory-transfer set-up, driven through
// the entry and routers against the scripted scanner. Every test ends with
// the source closed and nothing left: no handle of the source manager live or
// locked, no image referenced.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "scan_fixture.h"
#include "twain_dsm/dsm_control.h"
#include "win32/global_memory.h"

namespace {

using Twain::Result;
using bytes = std::vector<uint8_t>;
using strings = std::vector<std::string>;

// Fill byte of every application buffer before a call; holds() reports any byte other than this
// after the expected strip as written past it, and refill() restores it between strips.
constexpr uint8_t kUnwritten = 0xCD;           // the application's buffer before a call
// unset_xfer() fills the record with 0x5A bytes, so each 32-bit field reads this value until the
// source writes it; a field still equal to it after a refused call proves the source left the
// record alone.
constexpr TW_UINT32 kUnsetField = 0x5A5A5A5A;  // a record field before a call

// A field of a packed TWAIN record, by value (gtest would bind a misaligned reference).
template <class T>
T got(T value) {
    return value;
}

// Gives bytes that differ from their neighbours, so a strip taken from the wrong offset shows. i*7
// alone would repeat every 256 bytes, but i/251 adds one more every 251 bytes, so bytes 256 apart
// always differ. Example: bytes 0, 1 and 37 are 0, 7 and 259 cut to 3.
bytes pattern(size_t size) {
    bytes b(size);
    for (size_t i = 0; i < size; ++i) b[i] = static_cast<uint8_t>(i * 7 + i / 251);
    return b;
}

// An uncompressed image of `rows` rows of `bytes_per_row` bytes (20 pixels wide).
skanvel_sim::image rows_image(int32_t rows, int32_t bytes_per_row = 60) {
    skanvel_sim::image i;
    i.params = skanvel::image_params{0, 0, bytes_per_row, 20, rows, 8};
    // Widened to size_t before multiplying so a large row count cannot overflow int32; the default
    // 25 rows give 25 × 60 = 1500 bytes.
    i.bytes = pattern(static_cast<size_t>(rows) * bytes_per_row);
    return i;
}

// Each image is moved into the scenario in the order given; the scenario's other fields keep their
// defaults.
skanvel_sim::scenario with_images(std::vector<skanvel_sim::image> images) {
    skanvel_sim::scenario s;
    for (auto& i : images) s.images.push_back(std::move(i));
    return s;
}

// Keeps the log entries that contain `part`, in log order, so a check can compare one kind of call
// alone, such as the sequence of read_chunk calls.
strings entries_with(const strings& log, const std::string& part) {
    strings out;
    for (const auto& e : log)
        if (e.find(part) != std::string::npos) out.push_back(e);
    return out;
}

// The application's strip buffer: plain memory, or a handle of the source
// manager (TWMF_HANDLE), filled with kUnwritten.
class app_buffer {
public:
    // A handle buffer is allocated through the source manager, locked only long enough to fill it
    // and unlocked at once, so it starts with no lock held; later checks of locked_handles then
    // count only locks the source left.
    app_buffer(bool as_handle, TW_UINT32 length) : length_(length) {
        if (as_handle) {
            handle_ = kv_dsm_mem_allocate(length);
            std::memset(kv_dsm_mem_lock(handle_), kUnwritten, length);
            kv_dsm_mem_unlock(handle_);
        } else {
            plain_.assign(length, kUnwritten);
        }
    }
    ~app_buffer() { release(); }
    // Copying is forbidden because two copies would free the same handle twice.
    app_buffer(const app_buffer&) = delete;
    app_buffer& operator=(const app_buffer&) = delete;

    // Always TWMF_APPOWNS, since the application owns the buffer either way; handle_ alone decides
    // between a handle and a raw pointer. The pointer into plain_ stays valid across calls because
    // refill() writes in place and never reallocates.
    TW_MEMORY memory() {
        TW_MEMORY m{};
        m.Flags = handle_ != nullptr ? TWMF_APPOWNS | TWMF_HANDLE : TWMF_APPOWNS | TWMF_POINTER;
        m.Length = length_;
        m.TheMem = handle_ != nullptr ? handle_ : static_cast<void*>(plain_.data());
        return m;
    }
    // Returns a copy; a handle is locked just for the copy and then unlocked, so reading it leaves
    // the lock count as it was.
    bytes contents() const {
        if (handle_ == nullptr) return plain_;
        const auto* p = static_cast<const uint8_t*>(kv_dsm_mem_lock(handle_));
        bytes out(p, p + length_);
        kv_dsm_mem_unlock(handle_);
        return out;
    }
    // Frees a handle buffer, as the application does when it is done.
    void release() {
        // Clearing handle_ makes a second release, including the one in the destructor, do
        // nothing.
        if (handle_ != nullptr) kv_dsm_mem_free(handle_);
        handle_ = nullptr;
    }
    // Called before each strip so that holds() sees only what that call wrote; it overwrites in
    // place, so memory already handed out in a TW_MEMORY stays valid.
    void refill() {
        if (handle_ == nullptr) {
            std::fill(plain_.begin(), plain_.end(), kUnwritten);
        } else {
            std::memset(kv_dsm_mem_lock(handle_), kUnwritten, length_);
            kv_dsm_mem_unlock(handle_);
        }
    }

private:
    // Size of the buffer in either mode, reported as Length and used for the handle's fill and
    // copy.
    TW_UINT32 length_;
    // When non-null, every member uses the handle; when null, the bytes live in plain_.
    TW_HANDLE handle_ = nullptr;
    bytes plain_;
};

// Every byte of the record is set to 0x5A first, and then only Memory is replaced by the buffer
// description, so every other field starts as kUnsetField.
TW_IMAGEMEMXFER unset_xfer(const TW_MEMORY& memory) {
    TW_IMAGEMEMXFER x;
    std::memset(&x, 0x5A, sizeof x);
    x.Memory = memory;
    return x;
}

// The buffer holds `expected` at its start and nothing written after it.
::testing::AssertionResult holds(const bytes& buffer, const bytes& expected) {
    if (buffer.size() < expected.size())
        return ::testing::AssertionFailure() << "buffer shorter than the strip";
    if (!std::equal(expected.begin(), expected.end(), buffer.begin()))
        return ::testing::AssertionFailure() << "strip bytes differ";
    const auto past = std::find_if(buffer.begin() + static_cast<std::ptrdiff_t>(expected.size()),
                                   buffer.end(), [](uint8_t b) { return b != kUnwritten; });
    if (past != buffer.end())
        return ::testing::AssertionFailure()
               << "written past the strip at " << (past - buffer.begin());
    return ::testing::AssertionSuccess();
}

// Callers keep from + count within b, because no bounds are checked. Example: slice(image.bytes,
// 10 * 60, 600) is rows 10 to 19 of an image with 60-byte rows.
bytes slice(const bytes& b, size_t from, size_t count) {
    return bytes(b.begin() + static_cast<std::ptrdiff_t>(from),
                 b.begin() + static_cast<std::ptrdiff_t>(from + count));
}

class image_transfer_test : public scan_test::scan_fixture {
protected:
    // Opened, with MSG_XFERREADY as good as sent.
    korvel::korvel_ds& ready(skanvel_sim::scenario s) {
        // Sets the state directly instead of sending the messages that would reach it, so each
        // check starts at the point where a transfer may begin.
        korvel::korvel_ds& ds = open_on(std::move(s));
        ds.state = Twain::kStateXferReady;
        return ds;
    }
    // Each helper sends its triplet through the fixture's send, so the call passes through the
    // entry point and the routing as an application's call would.
    Result native(TW_HANDLE& handle) {
        return send(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &handle);
    }
    Result memory(TW_IMAGEMEMXFER& xfer) {
        return send(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &xfer);
    }
    Result setup(TW_SETUPMEMXFER& setup) {
        return send(DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET, &setup);
    }
    // A handle the application held before the call; the source must neither
    // free nor write it.
    TW_HANDLE application_handle() {
        // Eight bytes of 0x11 make a handle that expect_untouched can recognise. It is passed in
        // as the handle argument to prove that the source returns a new handle instead of reusing,
        // writing or freeing this one.
        TW_HANDLE h = kv_dsm_mem_allocate(8);
        std::memset(kv_dsm_mem_lock(h), 0x11, 8);
        kv_dsm_mem_unlock(h);
        return h;
    }
    void expect_untouched(TW_HANDLE application) {
        // Asserted first, because reading the bytes of a freed handle would make the next check
        // meaningless.
        ASSERT_EQ(kv_dsm_handle_is_live(application), 1);
        EXPECT_EQ(h.handle_bytes(application), bytes(8, 0x11));
    }
};

// ---------------------------------------------------------------------------
// Native transfer

TEST_F(image_transfer_test, NativeTransferDeliversExactlyTheImage) {
    // reads lists the read_chunk log entries expected, in order. Each entry shows the offset
    // reached and the bytes still wanted, which is the image size minus that offset.
    struct native_case {
        const char* name;
        size_t size;
        uint32_t chunk_size;
        bool oversize_chunks;
        strings reads;
    };
    // Worked example with chunk size 999: reads at 0 (2500 wanted), 999 (1501 wanted) and 1998
    // (502 wanted) return 999, 999 and 502 bytes, 2500 in all. An empty image makes no read at
    // all.
    const native_case cases[] = {
        {"one chunk", 2500, 0, false, {"image#1.read_chunk(0,0,2500)"}},
        {"three chunks",
         2500,
         1000,
         false,
         {"image#1.read_chunk(0,0,2500)", "image#1.read_chunk(1000,0,1500)",
          "image#1.read_chunk(2000,0,500)"}},
        {"uneven chunks",
         2500,
         999,
         false,
         {"image#1.read_chunk(0,0,2500)", "image#1.read_chunk(999,0,1501)",
          "image#1.read_chunk(1998,0,502)"}},
        // The last chunk runs 500 bytes past the image: cut at the handle's end.
        {"chunks longer than the rest",
         2500,
         1000,
         true,
         {"image#1.read_chunk(0,0,2500)", "image#1.read_chunk(1000,0,1500)",
          "image#1.read_chunk(2000,0,500)"}},
        {"empty image", 0, 0, false, {}},
    };
    // TearDown runs after every case rather than once after the loop, so each case on its own must
    // end with nothing left.
    for (const native_case& c : cases) {
        SCOPED_TRACE(c.name);
        skanvel_sim::image image;
        image.bytes = pattern(c.size);
        image.chunk_size = c.chunk_size;
        image.oversize_chunks = c.oversize_chunks;
        korvel::korvel_ds& ds = ready(with_images({image}));
        const TW_HANDLE before = application_handle();
        TW_HANDLE handle = before;
        EXPECT_EQ(native(handle), Result::with(TWRC_XFERDONE));
        ASSERT_NE(handle, nullptr);
        // The result must be a new handle, not the application's one that was passed in.
        EXPECT_NE(handle, before);
        // The handle holds exactly the image size, even when the last chunk offers more: with
        // oversize chunks the extra 500 bytes are cut off.
        EXPECT_EQ(kv_dsm_handle_size(handle), c.size);
        EXPECT_EQ(h.handle_bytes(handle), image.bytes);
        // No handle may stay locked after the copy.
        EXPECT_EQ(h.memory().locked_handles, 0);
        expect_untouched(before);
        EXPECT_EQ(entries_with(log(), "read_chunk"), c.reads);
        // The image is taken from the scanner once, and it has been released by the end of the
        // call.
        EXPECT_EQ(calls("take_image(0)"), 1);
        EXPECT_EQ(h.sim().live_images, 0);
        // XFERDONE leaves the source in the transferring state, waiting for the application to end
        // the transfer.
        EXPECT_EQ(ds.state, Twain::kStateTransferring);
        // Both handles now belong to the application, so they are freed here before teardown.
        h.free_handle(handle);
        h.free_handle(before);
        TearDown();
    }
}

TEST_F(image_transfer_test, NativeImageEndingEarlyIsAFailure) {
    // end_after stops the image's chunks after that many of its 2500 bytes: part of the way
    // through, or before any byte.
    for (const uint32_t end_after : {1500u, 0u}) {
        SCOPED_TRACE(end_after);
        skanvel_sim::image image;
        image.bytes = pattern(2500);
        image.chunk_size = 1000;
        image.end_after = end_after;
        korvel::korvel_ds& ds = ready(with_images({image}));
        const TW_HANDLE before = application_handle();
        TW_HANDLE handle = before;
        // A short image is a failure: the source must return a null handle, leave the
        // application's handle alone, release the image and stay ready.
        EXPECT_EQ(native(handle), Result::failure(TWCC_BUMMER));
        EXPECT_EQ(handle, nullptr);
        expect_untouched(before);
        EXPECT_EQ(h.sim().live_images, 0);
        EXPECT_EQ(ds.state, Twain::kStateXferReady);
        h.free_handle(before);
        TearDown();
    }
}

TEST_F(image_transfer_test, NativeTransferRefusals) {
    // No image waiting: the application's handle stays as it was.
    korvel::korvel_ds& ds = ready(with_images({}));
    const TW_HANDLE before = application_handle();
    TW_HANDLE handle = before;
    EXPECT_EQ(native(handle), Result::failure(TWCC_SEQERROR));
    EXPECT_EQ(handle, before);
    // Only the image count is asked: nothing is taken from the scanner when no image waits.
    EXPECT_EQ(log(), strings{"get_image_count(0)"});

    // The handle cannot be allocated: LOWMEMORY, and the image goes.
    h.sim().scn.images.push_back(rows_image(10));
    h.fail_allocations(0, 1);
    EXPECT_EQ(native(handle), Result::failure(TWCC_LOWMEMORY));
    h.fail_allocations(0, 0);
    EXPECT_EQ(handle, nullptr);
    expect_untouched(before);
    // The image is released even though the transfer failed, so it is not left referenced.
    EXPECT_EQ(h.sim().live_images, 0);
    EXPECT_EQ(ds.state, Twain::kStateXferReady);
    h.free_handle(before);

    // A source object with no device refuses the call directly, without the entry point and with a
    // null origin.
    korvel::korvel_ds no_device;
    EXPECT_EQ(no_device.image_native_xfer_get(nullptr, handle), Result::failure(TWCC_SEQERROR));
}

// ---------------------------------------------------------------------------
// Memory transfer set-up

TEST_F(image_transfer_test, SetupOffersBufferSizes) {
    // One set-up query per case. It sets the image's row length, height and compressed size, the
    // negotiated compression and flow mode, and gives the result, the three sizes and the state
    // expected afterwards.
    struct setup_case {
        const char* name;
        bool image_waiting, params_ok;
        int32_t bytes_per_line, height;
        uint32_t compressed_size;
        TW_UINT16 compression;
        bool flow;
        Result answer;
        TW_SETUPMEMXFER expected;  // MinBufSize, MaxBufSize, Preferred
        TW_UINT16 state_after;
    };
    const TW_UINT32 u = kUnsetField;
    // Worked values: rows of 301 bytes give MinBufSize 301 (one row), Preferred 304 (rounded up to
    // a multiple of 4, while 300 stays 300) and MaxBufSize 3 × 304 = 912; 10 rows of 300 give
    // 3000. Compressed images answer the compressed size in all three fields. 100000 × 100000 =
    // 10^10 bytes exceeds 2^32, so MaxBufSize saturates at UINT32_MAX. Refusals leave all three
    // fields unset, and flow mode without an image sets only Preferred, to 1.
    const setup_case cases[] = {
        {"rows of 301 bytes",
         true,
         true,
         301,
         3,
         0,
         TWCP_NONE,
         false,
         Result::success(),
         {301, 912, 304},
         Twain::kStateXferReady},
        {"rows already aligned",
         true,
         true,
         300,
         10,
         0,
         TWCP_NONE,
         false,
         Result::success(),
         {300, 3000, 300},
         Twain::kStateXferReady},
        {"compressed",
         true,
         true,
         301,
         3,
         777,
         TWCP_GROUP4,
         false,
         Result::success(),
         {777, 777, 777},
         Twain::kStateXferReady},
        // The whole image does not fit TWAIN's 32 bits: the most it can say.
        {"larger than 4 GB",
         true,
         true,
         100000,
         100000,
         0,
         TWCP_NONE,
         false,
         Result::success(),
         {100000, UINT32_MAX, 100000},
         Twain::kStateXferReady},
        {"unreadable parameters",
         true,
         false,
         301,
         3,
         0,
         TWCP_NONE,
         false,
         Result::failure(TWCC_BADVALUE),
         {u, u, u},
         Twain::kStateXferReady},
        {"no image",
         false,
         true,
         0,
         0,
         0,
         TWCP_NONE,
         false,
         Result::failure(TWCC_SEQERROR),
         {u, u, u},
         Twain::kStateXferReady},
        {"flow mode",
         true,
         true,
         301,
         3,
         0,
         TWCP_NONE,
         true,
         Result::success(),
         {301, 912, 304},
         Twain::kStateXferReady},
        // Flow mode without an image ends the run: the source disables itself.
        {"flow mode, no image",
         false,
         true,
         0,
         0,
         0,
         TWCP_NONE,
         true,
         Result::success(),
         {u, u, 1},
         Twain::kStateOpen},
    };
    for (const setup_case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<skanvel_sim::image> images;
        if (c.image_waiting) {
            skanvel_sim::image i;  // only its parameters are asked
            i.params = skanvel::image_params{0, 0, c.bytes_per_line, 20, c.height, 8};
            i.params_ok = c.params_ok;
            i.compressed_size = c.compressed_size;
            images.push_back(i);
        }
        korvel::korvel_ds& ds = ready(with_images(std::move(images)));
        // Compression and flow mode are set on the source directly; a flow record being present is
        // what puts the source in flow mode.
        ds.xfer_setup.compression = c.compression;
        if (c.flow) ds.flow = std::make_unique<skanvel::flow_record>();
        TW_SETUPMEMXFER answer{u, u, u};
        EXPECT_EQ(setup(answer), c.answer);
        EXPECT_EQ(got(answer.MinBufSize), got(c.expected.MinBufSize));
        EXPECT_EQ(got(answer.MaxBufSize), got(c.expected.MaxBufSize));
        EXPECT_EQ(got(answer.Preferred), got(c.expected.Preferred));
        EXPECT_EQ(ds.state, c.state_after);
        ASSERT_FALSE(log().empty());
        // The first scanner call is the image count, asked with -1 in flow mode and with 0
        // otherwise.
        EXPECT_EQ(log().front(), c.flow ? "get_image_count(-1)" : "get_image_count(0)");
        // stop_scan is called exactly in the case where the source falls back to the open state.
        EXPECT_EQ(calls("stop_scan()"), c.state_after == Twain::kStateOpen ? 1 : 0);
        TearDown();
    }
}

// ---------------------------------------------------------------------------
// Memory transfer

TEST_F(image_transfer_test, MemoryTransferDeliversStripsOfWholeRows) {
    // Expected strips of the 25-row image with 60-byte rows. A 600-byte buffer takes 10 whole
    // rows, and so does a 650-byte one, because its 50 spare bytes cannot hold an eleventh row.
    // The last strip carries the 5 remaining rows and ends the image with XFERDONE.
    struct strip {
        TW_UINT32 rows, y_offset, bytes_written;
        Result answer;
    };
    const strip strips[] = {
        {10, 0, 600, Result::success()},
        {10, 10, 600, Result::success()},
        {5, 20, 300, Result::with(TWRC_XFERDONE)},
    };
    // Pointer and handle buffers, each with an exact and a loose length, must all give the same
    // strips.
    for (const bool as_handle : {false, true}) {
        for (const TW_UINT32 length : {600u, 650u}) {
            SCOPED_TRACE(std::string(as_handle ? "handle " : "pointer ") + std::to_string(length));
            const skanvel_sim::image image = rows_image(25);
            korvel::korvel_ds& ds = ready(with_images({image}));
            app_buffer buffer(as_handle, length);
            for (const strip& s : strips) {
                buffer.refill();
                TW_IMAGEMEMXFER x = unset_xfer(buffer.memory());
                EXPECT_EQ(memory(x), s.answer);
                EXPECT_EQ(got(x.Compression), TWCP_NONE);
                EXPECT_EQ(got(x.BytesPerRow), 60u);
                EXPECT_EQ(got(x.Columns), 20u);
                EXPECT_EQ(got(x.Rows), s.rows);
                EXPECT_EQ(got(x.XOffset), 0u);
                EXPECT_EQ(got(x.YOffset), s.y_offset);
                EXPECT_EQ(got(x.BytesWritten), s.bytes_written);
                // Each strip's bytes start at YOffset × 60 in the image; with the 650-byte buffer,
                // the 50 bytes after each strip must stay unwritten.
                EXPECT_TRUE(holds(buffer.contents(),
                                  slice(image.bytes, s.y_offset * 60u, s.bytes_written)));
                EXPECT_EQ(h.memory().locked_handles, 0);
                EXPECT_EQ(ds.state, Twain::kStateTransferring);
            }
            // Once the last strip is out, the source keeps no image, has taken it from the scanner
            // only once and has released it.
            EXPECT_EQ(ds.progress.kept_image, nullptr);
            EXPECT_EQ(calls("take_image(2)"), 1);
            EXPECT_EQ(h.sim().live_images, 0);
            if (as_handle) {
                EXPECT_GE(h.memory().locks, 3u);
            }
            // Freed here because the buffer's destructor runs only after TearDown, whose checks
            // require that no handle is left live.
            buffer.release();
            TearDown();
        }
    }
}

TEST_F(image_transfer_test, BufferShorterThanARowKeepsTheImage) {
    const skanvel_sim::image image = rows_image(25);
    // A second, 3-row image waits behind the first, so a refusal that skipped ahead would deliver
    // that image's bytes instead.
    korvel::korvel_ds& ds = ready(with_images({image, rows_image(3)}));
    app_buffer small(false, 59), big(false, 600);

    // A new image refused stays kept at 0: nothing is lost.
    TW_IMAGEMEMXFER x = unset_xfer(small.memory());
    // 59 bytes cannot hold one 60-byte row, so the call is refused with BADVALUE. The record and
    // the buffer stay untouched, the image stays held at byte offset 0 and the state stays ready.
    EXPECT_EQ(memory(x), Result::failure(TWCC_BADVALUE));
    EXPECT_EQ(got(x.Rows), kUnsetField);
    EXPECT_TRUE(holds(small.contents(), {}));
    EXPECT_NE(ds.progress.kept_image, nullptr);
    EXPECT_EQ(ds.progress.kept_offset, 0u);
    EXPECT_EQ(ds.state, Twain::kStateXferReady);

    x = unset_xfer(big.memory());
    EXPECT_EQ(memory(x), Result::success());
    EXPECT_EQ(got(x.YOffset), 0u);
    EXPECT_TRUE(holds(big.contents(), slice(image.bytes, 0, 600)));

    // After a partial delivery the refusal keeps the offset reached.
    x = unset_xfer(small.memory());
    EXPECT_EQ(memory(x), Result::failure(TWCC_BADVALUE));
    // kept_offset counts bytes: 10 rows × 60 = 600 delivered so far.
    EXPECT_EQ(ds.progress.kept_offset, 600u);
    big.refill();
    x = unset_xfer(big.memory());
    EXPECT_EQ(memory(x), Result::success());
    // The next strip continues at row 10, which is bytes 600 to 1199.
    EXPECT_EQ(got(x.YOffset), 10u);
    EXPECT_TRUE(holds(big.contents(), slice(image.bytes, 600, 600)));
    // The image was taken once for the whole sequence, refusals included.
    EXPECT_EQ(calls("take_image(2)"), 1);
}

// An application may exit in the middle of a memory transfer: the source
// still holds the image it was delivering when the exit handlers run.
TEST_F(image_transfer_test, ExitPartWayThroughAnImageEndsCleanly) {
    // The child process exits while holding the image part-way through. std::_Exit(1) skips exit
    // handlers and marks a set-up that went wrong. std::exit(0) runs them, so the expected code 0
    // shows that the handlers ran with an image still kept and the process still ended normally.
    EXPECT_EXIT(
        {
            korvel::korvel_ds& ds = ready(with_images({rows_image(25)}));
            app_buffer strip(false, 600);
            TW_IMAGEMEMXFER x = unset_xfer(strip.memory());
            if (memory(x) != Result::success() || ds.progress.kept_image == nullptr) std::_Exit(1);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(image_transfer_test, UnusableBuffersKeepTheImage) {
    // Zero-filled memory handed over as a handle that was never allocated.
    uint64_t not_a_handle[8] = {};
    struct buffer_case {
        const char* name;
        int32_t bytes_per_row;  // what the image reports
        TW_UINT32 flags;
        void* the_mem;  // null: a buffer of 600 bytes
        bool null_mem;
    };
    const buffer_case cases[] = {
        {"zero bytes per row", 0, TWMF_POINTER, nullptr, false},
        {"null pointer", 60, TWMF_POINTER, nullptr, true},
        {"null handle", 60, TWMF_HANDLE, nullptr, true},
        // Only global memory can tell; the source manager's lock is the identity.
        {"handle that cannot be locked", 60, TWMF_HANDLE, not_a_handle, false},
    };
    for (const buffer_case& c : cases) {
        SCOPED_TRACE(c.name);
        skanvel_sim::image image = rows_image(25);
        image.bytes_per_row = c.bytes_per_row;
        korvel::korvel_ds& ds = ready(with_images({image}));
        app_buffer buffer(false, 600);
        // Starts from the working pointer buffer and changes only the flags or memory the case
        // names, so each case differs from a working call in one way.
        TW_MEMORY m = buffer.memory();
        m.Flags = c.flags;
        if (c.null_mem) m.TheMem = nullptr;
        if (c.the_mem != nullptr) m.TheMem = c.the_mem;
        TW_IMAGEMEMXFER x = unset_xfer(m);
        // For this case alone the source's memory functions are reset before the call. They are
        // installed again from the source manager's entry point after the checks, so later cases
        // and teardown use them.
        if (c.the_mem == not_a_handle) Twain::reset_memory_functions();
        EXPECT_EQ(memory(x), Result::failure(TWCC_BADVALUE));
        EXPECT_EQ(got(x.BytesWritten), kUnsetField);
        EXPECT_TRUE(holds(buffer.contents(), {}));
        // No read_into at all: the buffer is judged before anything is read from the image.
        EXPECT_EQ(entries_with(log(), "read_into"), strings{});
        EXPECT_NE(ds.progress.kept_image, nullptr);
        EXPECT_EQ(ds.progress.kept_offset, 0u);
        if (c.the_mem == not_a_handle) {
            // The source manager saw no lock of an unknown handle, and every lock was matched by
            // an unlock.
            EXPECT_EQ(h.memory().bad_locks, 0u);
            EXPECT_EQ(h.memory().lock_balance, 0);
            TW_ENTRYPOINT ep{};
            kv_dsm_get_entrypoint(&ep);
            Twain::install_memory_functions(ep);
        }
        // Only a case whose image reports a row size tries again; the zero case ends at the
        // refusal.
        if (c.bytes_per_row > 0) {
            // A usable buffer then gets the image from its start.
            x = unset_xfer(buffer.memory());
            EXPECT_EQ(memory(x), Result::success());
            EXPECT_EQ(got(x.YOffset), 0u);
            EXPECT_TRUE(holds(buffer.contents(), slice(image.bytes, 0, 600)));
        }
        TearDown();
    }
}

TEST_F(image_transfer_test, FailedReadReleasesTheImage) {
    skanvel_sim::image image = rows_image(25);
    // A read_into result of 3 makes the image's read report a failure.
    image.read_into_result = 3;
    korvel::korvel_ds& ds = ready(with_images({image}));
    // A handle buffer, so that a lock left behind by the failed read would show in locked_handles.
    app_buffer buffer(true, 600);
    TW_IMAGEMEMXFER x = unset_xfer(buffer.memory());
    // Unlike a refused buffer, a failed read drops the image: none is kept, none is live, nothing
    // is written and the state is back at ready.
    EXPECT_EQ(memory(x), Result::failure(TWCC_BUMMER));
    EXPECT_EQ(got(x.BytesWritten), kUnsetField);
    EXPECT_EQ(ds.progress.kept_image, nullptr);
    EXPECT_EQ(h.sim().live_images, 0);
    EXPECT_EQ(h.memory().locked_handles, 0);
    EXPECT_EQ(ds.state, Twain::kStateXferReady);
}

TEST_F(image_transfer_test, CompressedImageGoesWholeOrNotAtAll) {
    skanvel_sim::image image = rows_image(33, 1000);
    // By its parameters the image has 33 rows of 1000 bytes, but it holds only 777 compressed
    // bytes.
    image.bytes = pattern(777);  // shorter than one row of pixels
    korvel::korvel_ds& ds = ready(with_images({image}));
    ds.xfer_setup.compression = TWCP_GROUP4;

    // Longer than the buffer: nothing written, the image stays for a larger one.
    app_buffer small(false, 700), big(false, 777);
    TW_IMAGEMEMXFER x = unset_xfer(small.memory());
    // 700 bytes cannot hold all 777 bytes, and compressed data is not split into strips, so the
    // call is refused and the image kept.
    EXPECT_EQ(memory(x), Result::failure(TWCC_BADVALUE));
    EXPECT_TRUE(holds(small.contents(), {}));
    EXPECT_NE(ds.progress.kept_image, nullptr);

    x = unset_xfer(big.memory());
    // 777 bytes fit, so one strip carries the whole image, reports all 33 rows from YOffset 0 and
    // ends the image.
    EXPECT_EQ(memory(x), Result::with(TWRC_XFERDONE));
    EXPECT_EQ(got(x.Compression), TWCP_GROUP4);
    EXPECT_EQ(got(x.Rows), 33u);
    EXPECT_EQ(got(x.YOffset), 0u);
    EXPECT_EQ(got(x.BytesWritten), 777u);
    EXPECT_TRUE(holds(big.contents(), image.bytes));
    // There is a single read of all 777 bytes; the refused call read nothing.
    EXPECT_EQ(entries_with(log(), "read_into"), strings{"image#1.read_into(777,0,0)"});
    EXPECT_EQ(ds.progress.kept_image, nullptr);
    EXPECT_EQ(h.sim().live_images, 0);
}

// Ending a transfer, or all of them, discards: what the application gave up
// never comes back as the next image.
TEST_F(image_transfer_test, EndXferAndResetDiscardTheImagesGivenUp) {
    // Images of 100 rows, so 50 one-row strips stop part-way through one and 100 strips finish it.
    constexpr int32_t kRows = 100;
    constexpr TW_UINT16 kNoNextImage = 0;
    struct end_case {
        const char* name;
        int strips;  // one-row strips delivered before the message; 0 = state 6
        TW_UINT16 msg;
        TW_UINT16 count;
        TW_UINT16 state_after;
        TW_UINT16 next_image;       // 1-based; kNoNextImage when nothing is left
        bool native_fails = false;  // a native transfer of image 1 fails first
    };
    // Three images wait. Ending one transfer leaves 2 counted, while RESET drops all of them and
    // returns the source to the enabled state.
    const end_case cases[] = {
        {"ENDXFER after 50 strips", 50, MSG_ENDXFER, 2, Twain::kStateXferReady, 2},
        {"ENDXFER after the whole image", kRows, MSG_ENDXFER, 2, Twain::kStateXferReady, 2},
        {"ENDXFER in state 6 skips the image", 0, MSG_ENDXFER, 2, Twain::kStateXferReady, 2},
        // The failed transfer took image 1: ending it must not cost image 2.
        {"ENDXFER after a failed native transfer", 0, MSG_ENDXFER, 2, Twain::kStateXferReady, 2,
         true},
        {"RESET in state 6", 0, MSG_RESET, 0, Twain::kStateEnabled, kNoNextImage},
    };
    for (const end_case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<skanvel_sim::image> images;
        // Each image is filled with its own 1-based number, so one delivered row shows which image
        // arrived.
        for (uint8_t mark = 1; mark <= 3; ++mark) {
            images.push_back(rows_image(kRows));
            std::fill(images.back().bytes.begin(), images.back().bytes.end(), mark);
        }
        // The first image's chunks stop after 100 of its 6000 bytes (100 rows × 60), so the native
        // transfer fails after taking it.
        if (c.native_fails) images[0].end_after = 100;  // chunks stop early
        korvel::korvel_ds& ds = ready(with_images(images));
        if (c.native_fails) {
            TW_HANDLE handle = nullptr;
            ASSERT_EQ(native(handle), Result::failure(TWCC_BUMMER));
        }
        // 60 bytes hold exactly one row, so strip i carries row i and the 100th strip answers
        // XFERDONE.
        app_buffer buffer(false, 60);  // one row per strip
        for (int i = 0; i < c.strips; ++i) {
            TW_IMAGEMEMXFER x = unset_xfer(buffer.memory());
            ASSERT_EQ(memory(x), i + 1 < kRows ? Result::success() : Result::with(TWRC_XFERDONE));
        }
        TW_UINT16 count = 0;
        ASSERT_EQ(pending(c.msg, &count), Result::success());
        EXPECT_EQ(count, c.count);
        EXPECT_EQ(ds.state, c.state_after);
        EXPECT_EQ(ds.progress.kept_image, nullptr);
        EXPECT_EQ(h.sim().live_images, 0);
        // The scanner's list shrinks to the pending count: discarded images are gone, not kept for
        // later.
        EXPECT_EQ(h.sim().scn.images.size(), size_t{c.count});

        if (c.next_image != kNoNextImage) {
            TW_IMAGEMEMXFER x = unset_xfer(buffer.memory());
            ASSERT_EQ(memory(x), Result::success());
            EXPECT_EQ(got(x.YOffset), 0u);
            // The next strip must be row 0 of the expected image, with every byte equal to its
            // number.
            EXPECT_TRUE(holds(buffer.contents(), bytes(60, static_cast<uint8_t>(c.next_image))));
        }
        TearDown();
    }
}

TEST_F(image_transfer_test, ClosingReleasesAPartImage) {
    korvel::korvel_ds& ds = ready(with_images({rows_image(25)}));
    app_buffer buffer(false, 600);
    TW_IMAGEMEMXFER x = unset_xfer(buffer.memory());
    ASSERT_EQ(memory(x), Result::success());
    // One strip has been delivered, so the source still holds the rest of the image when it is
    // disabled and closed.
    ASSERT_NE(ds.progress.kept_image, nullptr);
    TW_USERINTERFACE ui{};
    ASSERT_EQ(send(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui), Result::success());
    TW_IDENTITY id = korvel::source_identity();
    // The last source unloads skanvel: its image must go first.
    ASSERT_EQ(send(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &id), Result::success());
    EXPECT_FALSE(h.skanvel_loaded());
    EXPECT_EQ(calls("image#1.release()"), 1);
    EXPECT_EQ(h.sim().live_images, 0);
}

TEST_F(image_transfer_test, PartRowAtTheEndEndsTheImage) {
    skanvel_sim::image image = rows_image(4);
    // 250 bytes are four 60-byte rows plus 10 more; 120-byte strips cover rows 0 and 1, then rows
    // 2 and 3.
    image.bytes = pattern(250);  // four rows of 60 and 10 bytes more
    korvel::korvel_ds& ds = ready(with_images({image}));
    app_buffer buffer(false, 120);
    TW_IMAGEMEMXFER x = unset_xfer(buffer.memory());
    EXPECT_EQ(memory(x), Result::success());
    EXPECT_EQ(got(x.Rows), 2u);
    x = unset_xfer(buffer.memory());
    // The second strip reaches the last whole row, so it ends the image; the 10 bytes after row 3
    // are never delivered.
    EXPECT_EQ(memory(x), Result::with(TWRC_XFERDONE));
    EXPECT_EQ(got(x.Rows), 2u);
    EXPECT_EQ(got(x.YOffset), 2u);
    EXPECT_EQ(got(x.BytesWritten), 120u);
    EXPECT_EQ(ds.progress.kept_image, nullptr);
    EXPECT_EQ(h.sim().live_images, 0);
}

TEST_F(image_transfer_test, NoImageEndsTheRun) {
    korvel::korvel_ds& ds = ready(with_images({}));
    app_buffer buffer(false, 600);
    TW_IMAGEMEMXFER x = unset_xfer(buffer.memory());
    // With no image waiting the call is refused. The application is sent MSG_CLOSEDSOK after the
    // count query, and the source falls back to the enabled state with the record untouched.
    EXPECT_EQ(memory(x), Result::failure(TWCC_SEQERROR));
    EXPECT_EQ(log(), (strings{"get_image_count(0)", notified(MSG_CLOSEDSOK)}));
    EXPECT_EQ(ds.state, Twain::kStateEnabled);
    EXPECT_EQ(got(x.Rows), kUnsetField);

    // A source object without a device gives the same refusal when called directly.
    korvel::korvel_ds no_device;
    EXPECT_EQ(no_device.image_mem_xfer_get(nullptr, x), Result::failure(TWCC_SEQERROR));
}

TEST_F(image_transfer_test, FlowModeWaitsForTheNextImage) {
    const skanvel_sim::image image = rows_image(25);
    skanvel_sim::scenario s;
    // The image is not offered at first; it comes only once the source waits for it.
    s.late_images.push_back(image);  // still being scanned
    korvel::korvel_ds& ds = ready(s);
    // The flow record puts the source in flow mode, where it waits for an image instead of finding
    // none.
    ds.flow = std::make_unique<skanvel::flow_record>();
    app_buffer buffer(false, 600);
    TW_IMAGEMEMXFER x = unset_xfer(buffer.memory());
    EXPECT_EQ(memory(x), Result::success());
    EXPECT_EQ(got(x.YOffset), 0u);
    EXPECT_TRUE(holds(buffer.contents(), slice(image.bytes, 0, 600)));
    EXPECT_EQ(entries_with(log(), "wait_image"), strings{"wait_image(-1)"});
    // The first strip tells the image information what was delivered.
    EXPECT_EQ(ds.flow->height, 25);
    EXPECT_EQ(ds.flow->bytes_per_line, 60);

    ds.flow->height = 0;  // read by the image information
    x = unset_xfer(buffer.memory());
    EXPECT_EQ(memory(x), Result::success());
    EXPECT_EQ(got(x.YOffset), 10u);
    // Only the first strip fills the flow record, through a single fill_flow_record, so the height
    // cleared above stays 0.
    EXPECT_EQ(calls("image#1.fill_flow_record()"), 1);
    EXPECT_EQ(ds.flow->height, 0);
    x = unset_xfer(buffer.memory());
    // The third strip carries rows 20 to 24 and ends the image.
    EXPECT_EQ(memory(x), Result::with(TWRC_XFERDONE));

    // Nothing more comes: the application is told to close.
    h.sim().log.clear();
    x = unset_xfer(buffer.memory());
    EXPECT_EQ(memory(x), Result::failure(TWCC_SEQERROR));
    // With the log cleared, only this call's scanner traffic shows: the count, one wait that
    // brings nothing, then the close request to the application.
    EXPECT_EQ(log(), (strings{"get_image_count(0)", "wait_image(-1)", notified(MSG_CLOSEDSOK)}));
    EXPECT_EQ(ds.state, Twain::kStateEnabled);
}

}  // namespace
