// Opening and closing a source: binding skanvel, opening the scanner with the
// model's device word, and unbinding skanvel after the last source.
#include <chrono>
#include <cstring>
#include <thread>

#include "entry/entry.h"
#include "entry/korvel_ds.h"
#include "entry/source_identity.h"
#include "scanner/event_watcher.h"
#include "scanner/skanvel_binding.h"

namespace korvel {
namespace {

using Twain::Result;

bool other_source_open(const korvel_ds& self) {
    std::lock_guard<std::mutex> guard(process().list_lock);
    for (const auto& source : process().open_sources) {
        if (source.get() != &self) return true;
    }
    return false;
}

void release_device(korvel_ds& source) {
    if (source.device == nullptr) return;
    skanvel::scanner_device* device = source.device;
    source.device = nullptr;
    device->release();
}

}  // namespace

Result korvel_ds::open_ds(pTW_IDENTITY) {
    skanvel_binding& skanvel = scanner_library();
    if (!skanvel.bound()) bind_scanner_library();  // its answer decides nothing
    if (!skanvel.bound()) return Result::failure(TWCC_BUMMER);

    release_device(*this);
    // The scanner needs a moment between a release and the next open.
    std::this_thread::sleep_for(std::chrono::milliseconds(kOpenScannerDelayMs));
    skanvel::scanner_device* opened = nullptr;
    const int32_t code = skanvel.open_scanner(device_word(), &opened);
    device = opened;

    if (device == nullptr) {
        if (!other_source_open(*this)) unbind_scanner_library();
        return Result::failure(open_result_condition(code));
    }
    // A device handed back is an open, whatever the code says.
    tear_down_before_scanner_exit(held_object::device);
    if (flow_mode_configured(first_cfg_path())) flow = std::make_unique<skanvel::flow_record>();
    xfer_setup.compression = TWCP_NONE;
    setup_capabilities();
    // Until the application names a file, a file transfer writes the default
    // file that MSG_GET and MSG_GETDEFAULT report.
    TW_SETUPFILEXFER defaults{};
    setup_file_xfer_get_default(nullptr, defaults);
    std::memcpy(xfer_setup.file.FileName, defaults.FileName, sizeof xfer_setup.file.FileName);
    xfer_setup.file.Format = defaults.Format;
    return Result::success();
}

Result korvel_ds::close_ds(pTW_IDENTITY) {
    // The watcher never touches the scanner again, so skanvel may go below.
    stop_event_watcher(*this);
    // A part-delivered image must go while skanvel, which made it, is loaded.
    if (progress.kept_image != nullptr) {
        skanvel::scanned_image* image = progress.kept_image;
        progress.kept_image = nullptr;
        progress.kept_offset = 0;
        image->release();
    }
    release_device(*this);
    if (!other_source_open(*this)) unbind_scanner_library();
    return Result::success();
}

}  // namespace korvel
