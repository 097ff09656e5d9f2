// The source identity, built at load from the build's model name.
#include "entry/source_identity.h"

#include <cstdio>

#include "twain/identity.h"

namespace korvel {
namespace {

constexpr TW_UINT16 kVersionMajor = 4;
constexpr TW_UINT16 kVersionMinor = 1034;
constexpr const char* kVersionText = "v4.1034.2022.8017";
constexpr const char* kManufacturer = "Brisel";

const TW_IDENTITY g_source_identity = make_source_identity(build_model().name);

}  // namespace

TW_IDENTITY make_source_identity(const char* model_name) {
    char family[sizeof(TW_STR32)], product[sizeof(TW_STR32)];
    std::snprintf(family, sizeof family, "%s Series", model_name);
    std::snprintf(product, sizeof product, "BRISELSCAN %s TWAIN", model_name);
    // Id 0: the source manager assigns it.
    return kv::make_identity({0, kVersionMajor, kVersionMinor, TWLG_ENGLISH, TWCY_CHINA,
                              kVersionText, 2, 3, DG_CONTROL | DG_IMAGE | DF_DS2, kManufacturer,
                              family, product});
}

const TW_IDENTITY& source_identity() { return g_source_identity; }

}  // namespace korvel
