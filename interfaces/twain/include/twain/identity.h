// The identity a party of a TWAIN session gives of itself (application,
// source or source manager), built from its numbers and texts. Texts are cut
// to their field, which stays NUL-terminated and zero to its end.
#pragma once

#include <cstddef>

#include "twain/twain_defs.h"

namespace kv {

struct identity_fields {
    TW_UINT32 id;  // 0 where the source manager assigns it
    TW_UINT16 version_major, version_minor;
    TW_UINT16 language, country;
    const char* version_info;
    TW_UINT16 protocol_major, protocol_minor;
    TW_UINT32 supported_groups;
    const char* manufacturer;
    const char* product_family;
    const char* product_name;
};

template <std::size_t N>
void put_identity_text(char (&field)[N], const char* text) {
    std::size_t i = 0;
    for (; i + 1 < N && text[i] != '\0'; ++i) field[i] = text[i];
    for (; i < N; ++i) field[i] = '\0';
}

inline TW_IDENTITY make_identity(const identity_fields& f) {
    TW_IDENTITY id{};
    id.Id = f.id;
    id.Version.MajorNum = f.version_major;
    id.Version.MinorNum = f.version_minor;
    id.Version.Language = f.language;
    id.Version.Country = f.country;
    put_identity_text(id.Version.Info, f.version_info);
    id.ProtocolMajor = f.protocol_major;
    id.ProtocolMinor = f.protocol_minor;
    id.SupportedGroups = f.supported_groups;
    put_identity_text(id.Manufacturer, f.manufacturer);
    put_identity_text(id.ProductFamily, f.product_family);
    put_identity_text(id.ProductName, f.product_name);
    return id;
}

}  // namespace kv
