// Image information and layout: what the application is told about the image
// about to be transferred. Size and depth come from the scanner's image
// parameters (or, in flow mode, from the record the memory transfer filled),
// the resolution from the device's resolution option.
#include "capabilities/option_values.h"
#include "entry/entry.h"
#include "entry/korvel_ds.h"

namespace korvel {
namespace {

using Twain::Result;

// Used when the device has no resolution option or reports no current value.
constexpr int32_t kDefaultResolution = 200;
// BitsPerSample says 8 for every image, 1-bit ones included, as this source
// always has answered; the depth applications act on is BitsPerPixel, which
// carries the scanner's own bits per sample (1 for black and white).
constexpr TW_INT16 kReportedBitsPerSample = 8;
constexpr int32_t kColour = 1;

int32_t current_resolution(skanvel::scanner_device& device) {
    int32_t resolution = kDefaultResolution;
    Twain::option_values<int32_t> values;
    values.current = &resolution;
    Twain::get_values(device, device.resolution_option(), values);
    return resolution;
}

// Pixels to inches. A resolution below 1 gives 0 rather than an infinite or
// negative extent.
Twain::Fix32 inches(int32_t pixels, int32_t resolution) {
    if (resolution < 1) return Twain::Fix32{0, 0};
    return Twain::float_to_fix32(static_cast<float>(pixels) / static_cast<float>(resolution));
}

}  // namespace

Result korvel_ds::image_info_get(pTW_IDENTITY, TW_IMAGEINFO& info) {
    if (device == nullptr) return Result::failure(TWCC_SEQERROR);
    skanvel::image_params params{};
    if (flow && flow->height != 0) {
        params = *flow;
        flow->height = 0;
    } else {
        if (!device->wait_image(-1)) {
            notify_app(*this, MSG_CLOSEDSOK);
            return Result::failure(TWCC_BUMMER);
        }
        // Parameters that cannot be read leave nothing true to report.
        if (!device->get_image_params(&params, nullptr)) return Result::failure(TWCC_BUMMER);
    }
    const bool colour = params.colour == kColour;
    const Twain::Fix32 resolution = Twain::int_to_fix32(current_resolution(*device));
    info.SamplesPerPixel = colour ? 3 : 1;
    info.BitsPerSample[0] = kReportedBitsPerSample;
    if (colour) {
        info.BitsPerSample[1] = kReportedBitsPerSample;
        info.BitsPerSample[2] = kReportedBitsPerSample;
    }
    info.BitsPerPixel =
        static_cast<TW_INT16>(colour ? 3 * static_cast<int64_t>(params.bits_per_sample)
                                     : static_cast<int64_t>(params.bits_per_sample));
    info.ImageLength = params.height;
    info.ImageWidth = params.width;
    info.PixelType = xfer_setup.compression == TWCP_GROUP4 ? TWPT_BW
                     : colour                              ? TWPT_RGB
                                                           : TWPT_GRAY;
    info.Planar = 0;
    info.XResolution = resolution;
    info.YResolution = resolution;
    info.Compression = xfer_setup.compression;
    return Result::success();
}

Result korvel_ds::image_layout_get(pTW_IDENTITY, TW_IMAGELAYOUT& layout) {
    if (device == nullptr || device->get_image_count(0) == 0) return Result::failure(TWCC_SEQERROR);
    const int32_t resolution = current_resolution(*device);
    skanvel::image_params params{};
    // A failed read leaves a zero frame: the layout has nothing better to say.
    device->get_image_params(&params, nullptr);
    layout.DocumentNumber = 1;
    layout.PageNumber = 1;
    layout.FrameNumber = 1;
    layout.Frame.Left = Twain::Fix32{0, 0};
    layout.Frame.Top = Twain::Fix32{0, 0};
    layout.Frame.Right = inches(params.width, resolution);
    layout.Frame.Bottom = inches(params.height, resolution);
    return Result::success();
}

Result korvel_ds::image_layout_get_default(pTW_IDENTITY origin, TW_IMAGELAYOUT& layout) {
    return image_layout_get(origin, layout);
}

Result korvel_ds::image_layout_reset(pTW_IDENTITY origin, TW_IMAGELAYOUT& layout) {
    return image_layout_get(origin, layout);
}

// The layout is not settable: only the frame the source reports is accepted.
Result korvel_ds::image_layout_set(pTW_IDENTITY origin, TW_IMAGELAYOUT& layout) {
    TW_IMAGELAYOUT reported{};
    reported.DocumentNumber = 1;
    reported.PageNumber = 1;
    reported.FrameNumber = 1;
    image_layout_get_default(origin, reported);
    const TW_FIX32 asked[] = {layout.Frame.Left, layout.Frame.Top, layout.Frame.Right,
                              layout.Frame.Bottom};
    const TW_FIX32 own[] = {reported.Frame.Left, reported.Frame.Top, reported.Frame.Right,
                            reported.Frame.Bottom};
    for (int i = 0; i < 4; ++i) {
        if (!Twain::same_fix32(asked[i], own[i])) return Result::failure(TWCC_BADVALUE);
    }
    return Result::success();
}

}  // namespace korvel
