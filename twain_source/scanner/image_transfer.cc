// Native and memory image transfers, and the buffer sizes the memory transfer
// wants.
//
// The bytes go once, unchanged, from skanvel's image object into memory the
// application owns: chunk by chunk into one native handle, or straight into
// the application's strip buffer. A memory transfer that fills its buffer
// before the image ends keeps the image and the offset reached for the next
// call. Nothing is written past the memory the application gave or the
// handle's size.
#include <cstring>
#include <new>

#include "entry/entry.h"
#include "entry/korvel_ds.h"
#include "twain/memory.h"

namespace korvel {
namespace {

using Twain::Result;

// get_image_count: answer at once, or wait until the scanner knows.
constexpr int32_t kCountNow = 0;
constexpr int32_t kCountWait = -1;
// wait_image: wait for the next image.
constexpr int32_t kWaitForImage = -1;
// Setup rows are offered in multiples of this many bytes.
constexpr int64_t kRowAlignment = 4;

// One reference on a scanned image, given up with `release`.
class image_ref {
public:
    explicit image_ref(skanvel::scanned_image* image) : image_(image) {}
    ~image_ref() {
        if (image_ != nullptr) image_->release();
    }
    image_ref(const image_ref&) = delete;
    image_ref& operator=(const image_ref&) = delete;

    skanvel::scanned_image* get() const { return image_; }
    skanvel::scanned_image* operator->() const { return image_; }
    explicit operator bool() const { return image_ != nullptr; }
    // Hands the reference on to the caller.
    skanvel::scanned_image* take() {
        skanvel::scanned_image* image = image_;
        image_ = nullptr;
        return image;
    }

private:
    skanvel::scanned_image* image_;
};

// A handle of ours that goes back to the source manager unless handed over.
class owned_handle {
public:
    explicit owned_handle(TW_HANDLE handle) : handle_(handle) {}
    ~owned_handle() { Twain::mem_free(handle_); }
    owned_handle(const owned_handle&) = delete;
    owned_handle& operator=(const owned_handle&) = delete;

    TW_HANDLE get() const { return handle_; }
    TW_HANDLE hand_over() {
        TW_HANDLE handle = handle_;
        handle_ = nullptr;
        return handle;
    }

private:
    TW_HANDLE handle_;
};

// The application's strip buffer: its pointer, or its handle locked for the
// length of one write.
class strip_buffer {
public:
    explicit strip_buffer(const TW_MEMORY& memory)
        : handle_((memory.Flags & TWMF_HANDLE) != 0 ? memory.TheMem : nullptr) {
        bytes_ = handle_ != nullptr ? Twain::mem_lock(handle_) : memory.TheMem;
    }
    ~strip_buffer() {
        if (handle_ != nullptr && bytes_ != nullptr) Twain::mem_unlock(handle_);
    }
    strip_buffer(const strip_buffer&) = delete;
    strip_buffer& operator=(const strip_buffer&) = delete;

    // Null for a null buffer or a handle that cannot be locked.
    void* bytes() const { return bytes_; }

private:
    TW_HANDLE handle_;
    void* bytes_ = nullptr;
};

uint32_t low_half(uint64_t value) { return static_cast<uint32_t>(value); }
uint32_t high_half(uint64_t value) { return static_cast<uint32_t>(value >> 32); }

// A size computed in 64 bits, as TWAIN's 32-bit field holds it: negative
// sizes (which only broken parameters give) as 0, overlarge ones as the most
// it can say.
TW_UINT32 as_buffer_size(int64_t size) {
    if (size < 0) return 0;
    if (size > int64_t{UINT32_MAX}) return UINT32_MAX;
    return static_cast<TW_UINT32>(size);
}

}  // namespace

// Results: SUCCESS with the sizes of the image waiting (rows rounded up to 4
// bytes, or the compressed size for every field); BADVALUE when its
// parameters cannot be read. Without a device or image: in flow mode SUCCESS
// with Preferred 1 only, the source disabled through its own MSG_DISABLEDS;
// otherwise SEQERROR. Nothing is written on a failure.
Result korvel_ds::setup_mem_xfer_get(pTW_IDENTITY origin, TW_SETUPMEMXFER& setup) {
    const int32_t count =
        device == nullptr ? 0 : device->get_image_count(flow ? kCountWait : kCountNow);
    if (count != 0) {
        skanvel::image_params params{};
        uint32_t compressed_size = 0;
        if (!device->get_image_params(&params, &compressed_size))
            return Result::failure(TWCC_BADVALUE);
        if (xfer_setup.compression == TWCP_NONE) {
            const int64_t row = params.bytes_per_line;
            const int64_t preferred = (row + kRowAlignment - 1) / kRowAlignment * kRowAlignment;
            setup.MinBufSize = as_buffer_size(row);
            setup.Preferred = as_buffer_size(preferred);
            setup.MaxBufSize = as_buffer_size(int64_t{params.height} * preferred);
        } else {
            setup.MinBufSize = compressed_size;
            setup.MaxBufSize = compressed_size;
            setup.Preferred = compressed_size;
        }
        return Result::success();
    }
    if (!flow) return Result::failure(TWCC_SEQERROR);
    // Flow mode: the scanner has nothing more, so the run ends here.
    setup.Preferred = 1;
    TW_USERINTERFACE ui{};
    dispatch_triplet(origin, DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui);
    return Result::success();
}

// Results: XFERDONE with a new handle of exactly the image's size in the
// application's TW_HANDLE (the application's from then on; a handle it held
// before is overwritten, never freed). SEQERROR without a device or image
// (the TW_HANDLE untouched). BUMMER when the image's chunks end before its
// size: the TW_HANDLE is null and the partial handle freed. Throws
// std::bad_alloc when the handle cannot be allocated or locked (TW_HANDLE
// null). The image is released in every case.
Result korvel_ds::image_native_xfer_get(pTW_IDENTITY, TW_HANDLE& app_handle) {
    if (device == nullptr || device->get_image_count(kCountNow) == 0)
        return Result::failure(TWCC_SEQERROR);
    image_ref image(device->take_image(skanvel::kImageNative));
    if (!image) return Result::failure(TWCC_SEQERROR);
    progress.image_taken = true;
    app_handle = nullptr;

    const uint32_t size = image->get_size();
    owned_handle handle(Twain::mem_allocate(size));
    if (handle.get() == nullptr) throw std::bad_alloc();
    auto* const target = static_cast<uint8_t*>(Twain::mem_lock(handle.get()));
    if (target == nullptr) throw std::bad_alloc();

    uint64_t offset = 0;
    if (size != 0) {
        uint32_t length = size;
        const uint8_t* chunk = image->read_chunk(0, 0, &length);
        // A chunk of nothing would never end the loop: it counts as the end.
        while (chunk != nullptr && length != 0) {
            const uint64_t left = size - offset;
            const uint64_t n = length < left ? length : left;  // never past the handle
            std::memcpy(target + offset, chunk, n);
            offset += n;
            if (offset >= size) break;
            length = static_cast<uint32_t>(size - offset);
            chunk = image->read_chunk(low_half(offset), high_half(offset), &length);
        }
    }
    Twain::mem_unlock(handle.get());
    // A short image is no image: the application must not take zeros for pixels.
    if (offset < size) return Result::failure(TWCC_BUMMER);
    app_handle = handle.hand_over();
    return Result::with(TWRC_XFERDONE);
}

// Results:
// - SUCCESS: a strip of whole rows written, more of the image to come (the
//   image is kept with the offset reached); XFERDONE: the last strip, or a
//   compressed image whole.
// - SEQERROR without a device, without an image (MSG_CLOSEDSOK sent first
//   when none is counted or kept and, in flow mode, none comes), or when the
//   scanner hands out none.
// - BADVALUE, nothing written and the image kept at its offset (a new one at
//   0) so that the next call can deliver it: no room for one row (for a
//   compressed image: for the whole image), 0 bytes per row, a null buffer or
//   a handle that cannot be locked.
// - BUMMER when the image cannot be read: the image is released.
// Memory.TheMem stays the application's; a handle is locked only while the
// image writes into it.
Result korvel_ds::image_mem_xfer_get(pTW_IDENTITY, TW_IMAGEMEMXFER& xfer) {
    if (device == nullptr) return Result::failure(TWCC_SEQERROR);
    if (device->get_image_count(kCountNow) == 0 && progress.kept_image == nullptr) {
        if (!flow || !device->wait_image(kWaitForImage)) {
            notify_app(*this, MSG_CLOSEDSOK);
            return Result::failure(TWCC_SEQERROR);
        }
    }

    // The call holds the image's one reference from here on.
    skanvel::scanned_image* next = progress.kept_image;
    uint64_t offset = progress.kept_offset;
    progress.kept_image = nullptr;
    progress.kept_offset = 0;
    if (next == nullptr) {
        next = device->take_image(skanvel::kImageMemory);
        if (next == nullptr) return Result::failure(TWCC_SEQERROR);
        progress.image_taken = true;
        offset = 0;
    }
    image_ref image(next);
    // A refused call leaves the image for the next one.
    auto keep = [&] {
        tear_down_before_scanner_exit(held_object::image);
        progress.kept_image = image.take();
        progress.kept_offset = low_half(offset);
    };

    const TW_MEMORY memory = xfer.Memory;
    const int32_t bytes_per_row = image->get_bytes_per_row();
    if (bytes_per_row <= 0) {
        keep();
        return Result::failure(TWCC_BADVALUE);
    }
    const uint32_t row_bytes = static_cast<uint32_t>(bytes_per_row);
    const uint32_t rows = memory.Length / row_bytes;
    const bool compressed = xfer_setup.compression != TWCP_NONE;
    const uint32_t size = image->get_size();
    // A compressed image goes whole: it needs room for itself (the size the
    // set-up offered), not for a row of pixels.
    if (compressed ? size > memory.Length : rows == 0) {
        keep();
        return Result::failure(TWCC_BADVALUE);
    }
    strip_buffer buffer(memory);
    if (buffer.bytes() == nullptr) {
        keep();
        return Result::failure(TWCC_BADVALUE);
    }

    // The first strip of an image tells flow mode its parameters.
    if (offset == 0 && flow) image->fill_flow_record(flow.get());
    xfer.BytesPerRow = row_bytes;
    xfer.Columns = static_cast<TW_UINT32>(image->get_width());
    xfer.Rows = rows;
    xfer.XOffset = 0;
    xfer.YOffset = low_half(offset) / row_bytes;
    xfer.Compression = xfer_setup.compression;

    if (compressed) {
        uint32_t length = size;
        if (image->read_into(buffer.bytes(), &length, 0, 0) != 0 || length > size)
            return Result::failure(TWCC_BUMMER);
        xfer.Rows = static_cast<TW_UINT32>(image->get_rows());
        xfer.BytesWritten = length;
        return Result::with(TWRC_XFERDONE);
    }

    const uint32_t asked = rows * row_bytes;  // at most Memory.Length
    uint32_t length = asked;
    if (image->read_into(buffer.bytes(), &length, low_half(offset), 0) != 0 || length > asked)
        return Result::failure(TWCC_BUMMER);
    const uint32_t delivered_rows = length / row_bytes;
    // Whole rows remained, yet not one came: the image cannot be read on.
    if (delivered_rows == 0) return Result::failure(TWCC_BUMMER);
    xfer.Rows = delivered_rows;
    xfer.BytesWritten = delivered_rows * row_bytes;
    offset += xfer.BytesWritten;
    // A part row at the end cannot go as a strip of whole rows: the image ends.
    if (offset < size && size - offset >= row_bytes) {
        keep();
        return Result::success();
    }
    return Result::with(TWRC_XFERDONE);
}

}  // namespace korvel
