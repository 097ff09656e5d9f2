// The fixed data of the capability set-up: the registration table in
// registration order and the legacy alias table.
//
// The standard and vendor rows make their handlers with the factories of
// standard_handlers.h; the copy rows have none of their own.
#include "capabilities/capability_setup.h"
#include "capabilities/standard_handlers.h"

namespace korvel {

namespace {

// The one-letter names keep each row on one line. R (13) allows only the three get operations; F
// (31) adds MSG_SET and MSG_RESET.
constexpr TW_UINT32 R = kQueryReadOnly;
constexpr TW_UINT32 F = kQueryFull;

// Supplies row 1 with a factory of handler_factory type that builds the CAP_SUPPORTEDCAPS handler
// for the given source.
cap_handler supported_caps(korvel_ds& source) { return make_supported_caps_handler(source); }

// A row's number is its index plus one, since register_row reads table[row - 1]. Order matters in
// several ways. Rows 1 and 2 are registered before has_ui is asked, and rows 3 and 4 (ui_only) are
// skipped when the device has no window. The custom ids are registered between rows 60 and 61. The
// copy rows 12 and 14 take the handler already registered for rows 11 and 13, so those must come
// first; if a copied handler is missing, the copy row registers nothing. The CAP_SUPPORTEDCAPS
// handler of row 1 builds its list from cap_maps.handlers only when asked, so its answer includes
// every id registered after it, the aliases among them.
constexpr std::array<registration_row, kRegistrationRows> kTable{{
    /*  1 */ {CAP_SUPPORTEDCAPS, R, &supported_caps, 0, false},
    /*  2 */ {CAP_XFERCOUNT, F, &make_handler_xfercount, 0, false},
    /*  3 */ {CAP_UICONTROLLABLE, R, &make_handler_uicontrollable, 0, true},  // fixed TRUE
    /*  4 */ {CAP_INDICATORS, F, &make_handler_indicators, 0, true},
    /*  5 */ {CAP_DEVICEONLINE, R, &make_handler_deviceonline, 0, false},
    /*  6 */ {ICAP_COMPRESSION, F, &make_handler_compression, 0, false},
    /*  7 */ {ICAP_UNITS, F, &make_handler_units, 0, false},  // fixed TWUN_INCHES
    /*  8 */ {ICAP_BITDEPTH, F, &make_handler_bitdepth, 0, false},
    /*  9 */ {ICAP_BITORDER, F, &make_handler_bitorder, 0, false},          // fixed TWBO_MSBFIRST
    /* 10 */ {ICAP_PLANARCHUNKY, F, &make_handler_planarchunky, 0, false},  // fixed TWPC_CHUNKY
    /* 11 */ {ICAP_XRESOLUTION, F, &make_handler_xresolution, 0, false},
    /* 12 */ {ICAP_YRESOLUTION, F, nullptr, 11, false},
    /* 13 */ {ICAP_XNATIVERESOLUTION, R, &make_handler_xnativeresolution, 0, false},  // fixed 200.0
    /* 14 */ {ICAP_YNATIVERESOLUTION, R, nullptr, 13, false},
    /* 15 */ {ICAP_SUPPORTEDSIZES, F, &make_handler_supportedsizes, 0, false},
    /* 16 */ {ICAP_PHYSICALWIDTH, R, &make_handler_physicalwidth, 0, false},
    /* 17 */ {ICAP_PHYSICALHEIGHT, R, &make_handler_physicalheight, 0, false},
    /* 18 */ {ICAP_PIXELFLAVOR, F, &make_handler_pixelflavor, 0, false},  // fixed TWPF_CHOCOLATE
    /* 19 */ {ICAP_XFERMECH, F, &make_handler_xfermech, 0, false},
    /* 20 */ {ICAP_PIXELTYPE, F, &make_handler_pixeltype, 0, false},
    /* 21 */ {ICAP_AUTOMATICCOLORENABLED, F, &make_handler_automaticcolorenabled, 0, false},
    /* 22 */
    {ICAP_AUTOMATICCOLORNONCOLORPIXELTYPE, F, &make_handler_automaticcolornoncolorpixeltype, 0,
     false},
    /* 23 */ {ICAP_JPEGQUALITY, F, &make_handler_jpegquality, 0, false},
    /* 24 */ {ICAP_ORIENTATION, F, &make_handler_orientation, 0, false},
    /* 25 */ {ICAP_ROTATION, F, &make_handler_rotation, 0, false},
    /* 26 */ {CAP_ENABLEDSUIONLY, R, &make_handler_enabledsuionly, 0, false},    // fixed TRUE, as a
                                                                                 // list
    /* 27 */ {CAP_PAPERDETECTABLE, R, &make_handler_paperdetectable, 0, false},  // fixed TRUE
    /* 28 */ {CAP_FEEDERENABLED, F, &make_handler_feederenabled, 0, false},
    /* 29 */ {CAP_DUPLEX, R, &make_handler_duplex, 0, false},  // fixed TWDX_1PASSDUPLEX
    /* 30 */ {CAP_DUPLEXENABLED, F, &make_handler_duplexenabled, 0, false},
    /* 31 */ {CAP_AUTOFEED, F, &make_handler_autofeed, 0, false},
    /* 32 */ {ICAP_IMAGEFILEFORMAT, F, &make_handler_imagefileformat, 0, false},
    /* 33 */ {ICAP_AUTOMATICDESKEW, F, &make_handler_automaticdeskew, 0, false},
    /* 34 */ {ICAP_AUTOMATICROTATE, F, &make_handler_automaticrotate, 0, false},
    /* 35 */ {CAP_SERIALNUMBER, R, &make_handler_serialnumber, 0, false},
    /* 36 */ {CAP_AUTOSCAN, F, &make_handler_autoscan, 0, false},
    /* 37 */ {ICAP_AUTOSIZE, F, &make_handler_autosize, 0, false},
    /* 38 */ {ICAP_AUTOMATICBORDERDETECTION, F, &make_handler_automaticborderdetection, 0, false},
    /* 39 */ {ICAP_AUTODISCARDBLANKPAGES, F, &make_handler_autodiscardblankpages, 0, false},
    /* 40 */ {0x8091, F, &make_handler_vendor_8091, 0, false},
    /* 41 */ {ICAP_FILTER, F, &make_handler_filter, 0, false},
    /* 42 */ {ICAP_BRIGHTNESS, F, &make_handler_brightness, 0, false},
    /* 43 */ {ICAP_CONTRAST, F, &make_handler_contrast, 0, false},
    /* 44 */ {0x8092, F, &make_handler_vendor_8092, 0, false},
    /* 45 */ {ICAP_GAMMA, F, &make_handler_gamma, 0, false},
    /* 46 */ {CAP_CUSTOMDSDATA, R, &make_handler_customdsdata, 0, false},
    /* 47 */ {CAP_DOUBLEFEEDDETECTION, F, &make_handler_doublefeeddetection, 0, false},
    /* 48 */ {ICAP_AUTOMATICCROPUSESFRAME, R, &make_handler_automaticcropusesframe, 0, false},
    /* 49 */ {CAP_FEEDERLOADED, R, &make_handler_feederloaded, 0, false},
    /* 50 */ {0x8037, F, &make_handler_vendor_8037, 0, false},
    /* 51 */ {0x8107, F, &make_handler_vendor_8107, 0, false},
    /* 52 */ {0x8106, F, &make_handler_vendor_8106, 0, false},
    /* 53 */ {0x8113, F, &make_handler_vendor_8113, 0, false},
    /* 54 */ {0x8111, F, &make_handler_vendor_8111, 0, false},
    /* 55 */ {0x8114, F, &make_handler_vendor_8114, 0, false},
    /* 56 */ {0x8105, R, &make_handler_vendor_8105, 0, false},
    /* 57 */ {0x8104, F, &make_handler_vendor_8104, 0, false},
    /* 58 */ {0x8097, F, &make_handler_vendor_8097, 0, false},
    /* 59 */ {0x8022, F, &make_handler_vendor_8022, 0, false},
    /* 60 */ {0x8007, F, &make_handler_vendor_8007, 0, false},
    // the custom ids 0x8801 to 0x8836 come here
    /* 61 */ {0x8025, R, &make_handler_vendor_8025, 0, false},
    /* 62 */ {0x8200, R, &make_handler_vendor_8200, 0, false},
}};

// Each pair is {alias, generic}. After all rows and custom ids are registered, each alias receives
// a copy of its generic id's flags and handler; for example, 0x8094 answers with 0x881A's handler.
// An alias whose generic id was never registered is skipped. Several aliases must not share an
// alias id, or a later copy would overwrite an earlier one.
constexpr std::array<legacy_alias, kLegacyAliases> kAliases{{
    {0x8094, 0x881A}, {0x8005, 0x8831}, {0x8004, 0x882B}, {0x8098, 0x8825}, {0x8099, 0x8824},
    {0x8100, 0x8823}, {0x8018, 0x8829}, {0x8101, 0x880D}, {0x8102, 0x880E}, {0x8026, 0x8805},
    {0x8095, 0x8806}, {0x8006, 0x8834}, {0x8021, 0x8835}, {0x8090, 0x882D}, {0x8096, 0x8832},
    {0x8016, 0x8822}, {0x8108, 0x881B}, {0x8109, 0x8807}, {0x8110, 0x8808}, {0x8103, 0x8815},
    {0x8112, 0x8801},
}};

}  // namespace

// Both return references to constexpr arrays with static storage, so they stay valid for the
// program's whole life; setup_capabilities passes the first to setup_capabilities_with as a
// fixed-size span.
const std::array<registration_row, kRegistrationRows>& registration_table() { return kTable; }
const std::array<legacy_alias, kLegacyAliases>& legacy_alias_table() { return kAliases; }

}  // namespace korvel
