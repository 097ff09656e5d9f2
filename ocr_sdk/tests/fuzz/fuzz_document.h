// Shared body of the PDF and OFD fuzz targets: the input becomes a document
// file that the SDK front's request reads, recognises (scripted doubles) and
// writes as JSON.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "doubles/fakes.h"
#include "kvtest/environment.h"
#include "tolvern/qxocr.h"

using DocumentRequest = int (*)(const char*, const char*, int, OcrEngine*, const char*,
                                const char*);

inline int FuzzDocument(const uint8_t* data, size_t size, const char* extension,
                        DocumentRequest request) {
    static const kvtest::TempDir scratch("tolvern_fuzz");
    if (scratch.path().empty()) std::abort();
    const std::string folder = scratch.path().string();
    const std::string input = folder + "/input" + extension;
    const std::string output = folder + "/output.json";
    FILE* f = std::fopen(input.c_str(), "wb");
    if (f == nullptr) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    fake::ResetAll();
    QXOCR_InitPdf();
    request(input.c_str(), output.c_str(), QXOCR_FORMAT_JSON, nullptr, folder.c_str(),
            folder.c_str());
    QXOCR_ExitPdf();
    if (fake::Engine().liveBlocks != 0 || fake::Seg().liveRegions != 0) std::abort();
    std::remove(input.c_str());
    std::remove(output.c_str());
    return 0;
}
