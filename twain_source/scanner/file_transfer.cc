// The file transfer: the setup (DAT_SETUPFILEXFER) and the delivery of one
// image as a file (DAT_IMAGEFILEXFER).
//
// The image object hands over a BMP either as a temporary file of its own,
// which is moved to the requested name, or as bytes, which are written. Both
// roads end in a rename over the target: the target is at every moment
// either the file it was before or the whole new image, never a part, and an
// existing target is replaced only once the new image is complete beside
// it. Any other format is then made by skanvel from the delivered BMP,
// renamed to "<name>.src" for the conversion.
//
// Names are bytes in the system code page, used as path bytes unchanged.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "entry/korvel_ds.h"
#include "win32/files.h"

namespace korvel {
namespace {

using Twain::Result;

constexpr std::string_view kDefaultFileName = "KVTwain.bmp";
constexpr const char* kResetNamePrefix = "KV";
constexpr size_t kUniqueSuffixLength = 6;  // the random part win32::unique_temp_file adds
constexpr std::string_view kConvertSourceSuffix = ".src";
// A TW_STR255 holds at most 255 bytes of text and its NUL.
constexpr size_t kMaxNameLength = sizeof(TW_STR255) - 1;

// The words of file_convert_request that skanvel defines.
constexpr int32_t kConvertKind = 2;
constexpr int32_t kConvertFileCount = 1;
constexpr int32_t kConvertReserved = 0;

// The name a TW_STR255 holds, read no further than its 255th byte: a field
// without a NUL counts as cut there.
std::string name_in(const TW_STR255& field) {
    return std::string(field, strnlen(field, kMaxNameLength));
}

// Fills the field with NULs and puts at most 255 bytes of `name` in it.
void put_name(TW_STR255& field, std::string_view name) {
    std::memset(field, 0, sizeof field);
    std::memcpy(field, name.data(), std::min(name.size(), kMaxNameLength));
}

struct image_release {
    void operator()(skanvel::scanned_image* image) const { image->release(); }
};
using held_image = std::unique_ptr<skanvel::scanned_image, image_release>;

// Writes the image's chunks into a replacement of the target. False when a
// write falls short or the chunks end before get_size bytes; the target is
// then as it was.
bool write_over(skanvel::scanned_image& image, const std::string& target) {
    win32::ReplacementFile out(target);
    if (!out.is_open()) return false;
    const uint64_t size = image.get_size();
    uint64_t offset = 0;
    uint32_t length = static_cast<uint32_t>(size);
    const uint8_t* chunk = image.read_chunk(0, 0, &length);
    while (offset < size) {
        // An empty chunk would ask for the same offset for ever.
        if (chunk == nullptr || length == 0) return false;
        // The file holds the image's bytes and nothing after them.
        if (length > size - offset) length = static_cast<uint32_t>(size - offset);
        if (!win32::write_all(out.fd(), chunk, length)) return false;
        offset += length;
        if (offset >= size) break;
        length = static_cast<uint32_t>(size - offset);
        chunk = image.read_chunk(static_cast<uint32_t>(offset), static_cast<uint32_t>(offset >> 32),
                                 &length);
    }
    return out.commit();
}

// Reserves a new file in the temporary folder named "KV" and six random
// characters, and returns its path; empty when none can be made or the path
// would not fit the field whole (a cut name would name another file).
std::string reserve_reset_name() {
    std::error_code error;
    const std::string folder = std::filesystem::temp_directory_path(error).string();
    if (error) return {};
    const size_t separator = folder.empty() || folder.back() == '/' ? 0 : 1;
    if (folder.size() + separator + std::strlen(kResetNamePrefix) + kUniqueSuffixLength >
        kMaxNameLength)
        return {};
    return win32::unique_temp_file(folder, kResetNamePrefix);
}

}  // namespace

// SUCCESS; FileName (always NUL-terminated) and Format written, VRefNum untouched.
Result korvel_ds::setup_file_xfer_get(pTW_IDENTITY, TW_SETUPFILEXFER& setup) {
    put_name(setup.FileName, name_in(xfer_setup.file.FileName));
    setup.Format = xfer_setup.file.Format;
    return Result::success();
}

// SUCCESS; "KVTwain.bmp" and TWFF_BMP written, the source's setup unchanged.
Result korvel_ds::setup_file_xfer_get_default(pTW_IDENTITY, TW_SETUPFILEXFER& setup) {
    put_name(setup.FileName, kDefaultFileName);
    setup.Format = TWFF_BMP;
    return Result::success();
}

// SUCCESS; any name and Format are stored. A name without a NUL in its 256
// bytes is kept cut at 255.
Result korvel_ds::setup_file_xfer_set(pTW_IDENTITY, TW_SETUPFILEXFER& setup) {
    put_name(xfer_setup.file.FileName, name_in(setup.FileName));
    xfer_setup.file.Format = setup.Format;
    return Result::success();
}

// Format becomes TWFF_BMP whatever follows. SUCCESS with FileName naming a new
// empty file reserved in the temporary folder (the transfer replaces it);
// FAILURE/TWCC_BADPROTOCOL with FileName unchanged when no such file can be
// made within 255 bytes.
Result korvel_ds::setup_file_xfer_reset(pTW_IDENTITY, TW_SETUPFILEXFER&) {
    xfer_setup.file.Format = TWFF_BMP;
    const std::string name = reserve_reset_name();
    if (name.empty()) return Result::failure(TWCC_BADPROTOCOL);
    put_name(xfer_setup.file.FileName, name);
    return Result::success();
}

// XFERDONE: FileName holds the image, in Format. FAILURE/TWCC_SEQERROR without
// a device or image (no file touched); FAILURE/TWCC_FILEWRITEERROR when the
// image cannot be put in place (the image object's file removed, an existing
// target unchanged), when the delivered file cannot be renamed to
// "<name>.src" (an existing ".src" is left alone; FileName keeps the BMP) or
// when the conversion fails (the ".src" removed; FileName as skanvel left it).
Result korvel_ds::image_file_xfer_get(pTW_IDENTITY) {
    if (device == nullptr || device->get_image_count(0) == 0) return Result::failure(TWCC_SEQERROR);
    held_image image(device->take_image(skanvel::kImageFile));
    if (!image) return Result::failure(TWCC_SEQERROR);
    progress.image_taken = true;

    const std::string target = name_in(xfer_setup.file.FileName);
    // Our own copy: the name is needed after the image is released.
    const std::string temp = image->get_temp_file_name();
    bool delivered = false;
    if (!temp.empty()) {
        image->set_keep_file(1);
        image.reset();
        delivered = win32::move_file_replacing(temp, target);
        if (!delivered) win32::delete_file(temp);
    } else {
        delivered = write_over(*image, target);
        image.reset();
    }
    if (!delivered) return Result::failure(TWCC_FILEWRITEERROR);
    if (xfer_setup.file.Format == TWFF_BMP) return Result::with(TWRC_XFERDONE);

    const std::string source = target + std::string(kConvertSourceSuffix);
    skanvel::file_convert_request request{};
    request.kind = kConvertKind;
    request.source_count = kConvertFileCount;
    request.source_name = source.c_str();
    request.source_length = static_cast<int32_t>(source.size());
    request.target_format = xfer_setup.file.Format;
    request.target_quality = xfer_setup.jpeg_quality;
    request.target_compression = xfer_setup.compression;
    request.target_reserved = kConvertReserved;
    request.target_count = kConvertFileCount;
    request.target_name = target.c_str();
    request.target_length = static_cast<int32_t>(target.size());

    // Without replacing: a ".src" that was there before is not ours to lose.
    if (!win32::move_file(target, source)) return Result::failure(TWCC_FILEWRITEERROR);
    const int32_t converted = device->convert_image_file(&request);
    win32::delete_file(source);
    if (converted != 0) return Result::failure(TWCC_FILEWRITEERROR);
    return Result::with(TWRC_XFERDONE);
}

}  // namespace korvel
