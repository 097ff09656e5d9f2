// The source identity, built at load from the build's model name.
#include "entry/source_identity.h"

#include <cstdio>
#include <cstring>

namespace korvel {
namespace {

constexpr TW_UINT16 kVersionMajor = 4;
constexpr TW_UINT16 kVersionMinor = 1034;
constexpr const char* kVersionText = "v4.1034.2022.8017";
constexpr const char* kManufacturer = "Brisel";

// Text from the first byte, NUL up to the end of the field.
void put_text(TW_STR32& field, const char* text) {
    std::memset(field, 0, sizeof field);
    std::snprintf(field, sizeof field, "%s", text);
}

const TW_IDENTITY g_source_identity = make_source_identity(build_model().name);

}  // namespace

TW_IDENTITY make_source_identity(const char* model_name) {
    TW_IDENTITY id{};
    id.Id = 0;  // the source manager assigns it
    id.Version.MajorNum = kVersionMajor;
    id.Version.MinorNum = kVersionMinor;
    id.Version.Language = TWLG_ENGLISH;
    id.Version.Country = TWCY_CHINA;
    put_text(id.Version.Info, kVersionText);
    id.ProtocolMajor = 2;
    id.ProtocolMinor = 3;
    id.SupportedGroups = DG_CONTROL | DG_IMAGE | DF_DS2;
    put_text(id.Manufacturer, kManufacturer);
    char text[sizeof(TW_STR32)];
    std::snprintf(text, sizeof text, "%s Series", model_name);
    put_text(id.ProductFamily, text);
    std::snprintf(text, sizeof text, "BRISELSCAN %s TWAIN", model_name);
    put_text(id.ProductName, text);
    return id;
}

const TW_IDENTITY& source_identity() { return g_source_identity; }

}  // namespace korvel
