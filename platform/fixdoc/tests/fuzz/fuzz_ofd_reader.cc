// Fuzz target over fixdoc's reader: a package held in memory is opened, its
// pages counted and the image of each of its first pages read and named.
#include <cstddef>
#include <cstdint>

#include "ofd_internal.h"

namespace {
constexpr int64_t kPagesRead = 8;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Small enough that a zip bomb stays within the fuzzer's memory.
    fixdoc::Limits limits;
    limits.maxXmlBytes = size_t{1} << 20;
    limits.maxImageBytes = size_t{4} << 20;
    limits.maxEntries = 1000;
    std::unique_ptr<fixdoc::OfdReader> reader;
    if (fixdoc::OfdReader::OpenMemory(data, size, limits, &reader) != OFD_OK) return 0;
    for (int64_t i = 0; i < reader->PageCount() && i < kPagesRead; ++i) {
        fixdoc::PageImage image;
        if (reader->ReadPageImage(i, &image) == OFD_OK)
            (void)fixdoc::IsPlainFileName(fixdoc::Utf8Wide(image.name));
    }
    return 0;
}
