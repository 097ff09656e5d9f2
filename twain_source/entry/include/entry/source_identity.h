// The source identity and the build's scanner model.
#pragma once

#include <cstdint>

#include "twain/twain_defs.h"

namespace korvel {

// The build parameters; each .ds build defines build_model() (entry/ds_export.cc).
struct model_info {
    const char* name;     // "R5101" ... "R5105"
    uint16_t product_id;  // low half of the device word
};
const model_info& build_model();

// Vendor id 0x7A5E in the high half, the model's product id in the low half.
inline constexpr uint32_t kScannerVendorId = 0x7A5E;
inline uint32_t device_word() { return (kScannerVendorId << 16) | build_model().product_id; }

// The process's source identity (Id 0), built at load from build_model().
const TW_IDENTITY& source_identity();
// Builds the identity of a model.
TW_IDENTITY make_source_identity(const char* model_name);

}  // namespace korvel
