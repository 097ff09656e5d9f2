// A TWAIN application's road through one scan, over the source manager
// stand-in (libtwaindsm.so.2): open the source, set capabilities, enable it
// with or without the scanner's window, wait for its notifications, transfer
// every page with the chosen mechanism and write it as a BMP file, then
// disable and close the source again.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "twain/twain_defs.h"

namespace twain_scan {

// A failed step; the message names the step and, where the source gave one,
// its condition code.
class scan_error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct scan_options {
    std::string source_path;              // the data source file (*.ds)
    std::string out_dir;                  // existing folder for the pages
    std::string prefix = "page";          // pages are <prefix>-001.bmp, ...
    TW_UINT16 mechanism = TWSX_NATIVE;    // TWSX_NATIVE, TWSX_MEMORY or TWSX_FILE
    bool show_ui = false;                 // scan from the scanner's window
    std::optional<int> resolution;        // dots per inch, both directions
    std::optional<TW_UINT16> pixel_type;  // TWPT_BW, TWPT_GRAY or TWPT_RGB
    std::optional<TW_UINT16> paper;       // a TWSS_ code
    std::optional<bool> duplex;           // CAP_DUPLEXENABLED
    double event_timeout_seconds = 30;    // longest wait for the next event
};

struct page_written {
    int number = 0;  // from 1
    std::string path;
    int32_t width = 0, height = 0;
    int bits_per_pixel = 0;
    double dpi = 0;
    uint32_t strips = 0;  // memory transfer: calls that delivered rows
    uint64_t file_bytes = 0;
};

struct scan_summary {
    std::string product_name;  // of the source's identity
    std::vector<page_written> pages;
    uint64_t total_bytes = 0;
};

// Runs the whole road. `progress` (may be empty) is called after each page.
// Whatever step fails, the source is brought back (pending transfers reset,
// disabled, closed, unloaded) before scan_error is thrown.
scan_summary run_scan(const scan_options& options,
                      const std::function<void(const page_written&)>& progress);

// Name of a transfer mechanism ("native", "memory", "file").
const char* mechanism_name(TW_UINT16 mechanism);

}  // namespace twain_scan
