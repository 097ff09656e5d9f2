// Registration of the standard and vendor handlers with their query flags.
#include "capabilities/standard_handlers.h"

#include <iterator>

namespace korvel {

namespace {

// TWAIN query bits GET 1, GETDEFAULT 4 and GETCURRENT 8 sum to 13. Adding SET 2 and RESET 16 gives
// kFull 31, so kReadOnly rows advertise no write messages.
constexpr TW_UINT32 kReadOnly = TWQC_GET | TWQC_GETDEFAULT | TWQC_GETCURRENT;  // 13
constexpr TW_UINT32 kFull = kReadOnly | TWQC_SET | TWQC_RESET;                 // 31

// One registration entry: the capability id, the query flags stored for it, the factory that
// builds its handler, and whether the entry exists only for a device with its own UI.
struct standard_row {
    TW_UINT16 id;
    TW_UINT32 flags;
    // Called once per registration with the source; the handler it returns stays bound to that
    // source.
    cap_handler (*make)(korvel_ds&);
    bool ui_only;
};

// Rows are registered in this order and each id appears once. A repeated id would keep the flags
// and handler of its later row, since registration overwrites by key. Only CAP_UICONTROLLABLE and
// CAP_INDICATORS are marked ui_only.
constexpr standard_row kRows[] = {
    {CAP_XFERCOUNT, kFull, &make_handler_xfercount, false},
    {CAP_UICONTROLLABLE, kReadOnly, &make_handler_uicontrollable, true},
    {CAP_INDICATORS, kFull, &make_handler_indicators, true},
    {CAP_DEVICEONLINE, kReadOnly, &make_handler_deviceonline, false},
    {ICAP_COMPRESSION, kFull, &make_handler_compression, false},
    {ICAP_UNITS, kFull, &make_handler_units, false},
    {ICAP_BITDEPTH, kFull, &make_handler_bitdepth, false},
    {ICAP_BITORDER, kFull, &make_handler_bitorder, false},
    {ICAP_PLANARCHUNKY, kFull, &make_handler_planarchunky, false},
    {ICAP_XRESOLUTION, kFull, &make_handler_xresolution, false},
    {ICAP_YRESOLUTION, kFull, &make_handler_yresolution, false},
    {ICAP_XNATIVERESOLUTION, kReadOnly, &make_handler_xnativeresolution, false},
    {ICAP_YNATIVERESOLUTION, kReadOnly, &make_handler_ynativeresolution, false},
    {ICAP_SUPPORTEDSIZES, kFull, &make_handler_supportedsizes, false},
    {ICAP_PHYSICALWIDTH, kReadOnly, &make_handler_physicalwidth, false},
    {ICAP_PHYSICALHEIGHT, kReadOnly, &make_handler_physicalheight, false},
    {ICAP_PIXELFLAVOR, kFull, &make_handler_pixelflavor, false},
    {ICAP_XFERMECH, kFull, &make_handler_xfermech, false},
    {ICAP_PIXELTYPE, kFull, &make_handler_pixeltype, false},
    {ICAP_AUTOMATICCOLORENABLED, kFull, &make_handler_automaticcolorenabled, false},
    {ICAP_AUTOMATICCOLORNONCOLORPIXELTYPE, kFull, &make_handler_automaticcolornoncolorpixeltype,
     false},
    {ICAP_JPEGQUALITY, kFull, &make_handler_jpegquality, false},
    {ICAP_IMAGEFILEFORMAT, kFull, &make_handler_imagefileformat, false},
    {ICAP_ORIENTATION, kFull, &make_handler_orientation, false},
    {ICAP_ROTATION, kFull, &make_handler_rotation, false},
    {ICAP_AUTOMATICDESKEW, kFull, &make_handler_automaticdeskew, false},
    {ICAP_AUTOMATICROTATE, kFull, &make_handler_automaticrotate, false},
    {ICAP_AUTOSIZE, kFull, &make_handler_autosize, false},
    {ICAP_AUTOMATICBORDERDETECTION, kFull, &make_handler_automaticborderdetection, false},
    {ICAP_AUTODISCARDBLANKPAGES, kFull, &make_handler_autodiscardblankpages, false},
    {ICAP_FILTER, kFull, &make_handler_filter, false},
    {ICAP_BRIGHTNESS, kFull, &make_handler_brightness, false},
    {ICAP_CONTRAST, kFull, &make_handler_contrast, false},
    {ICAP_GAMMA, kFull, &make_handler_gamma, false},
    {ICAP_AUTOMATICCROPUSESFRAME, kReadOnly, &make_handler_automaticcropusesframe, false},
    {0x8091, kFull, &make_handler_vendor_8091, false},
    {0x8092, kFull, &make_handler_vendor_8092, false},
    {0x8037, kFull, &make_handler_vendor_8037, false},
    {0x8107, kFull, &make_handler_vendor_8107, false},
    {0x8106, kFull, &make_handler_vendor_8106, false},
    {0x8113, kFull, &make_handler_vendor_8113, false},
    {0x8111, kFull, &make_handler_vendor_8111, false},
    {0x8114, kFull, &make_handler_vendor_8114, false},
    {0x8105, kReadOnly, &make_handler_vendor_8105, false},
    {0x8104, kFull, &make_handler_vendor_8104, false},
    {0x8097, kFull, &make_handler_vendor_8097, false},
    {0x8022, kFull, &make_handler_vendor_8022, false},
    {0x8007, kFull, &make_handler_vendor_8007, false},
    {0x8025, kReadOnly, &make_handler_vendor_8025, false},
    {0x8200, kReadOnly, &make_handler_vendor_8200, false},
    {CAP_ENABLEDSUIONLY, kReadOnly, &make_handler_enabledsuionly, false},
    {CAP_PAPERDETECTABLE, kReadOnly, &make_handler_paperdetectable, false},
    {CAP_FEEDERENABLED, kFull, &make_handler_feederenabled, false},
    {CAP_DUPLEX, kReadOnly, &make_handler_duplex, false},
    {CAP_DUPLEXENABLED, kFull, &make_handler_duplexenabled, false},
    {CAP_AUTOFEED, kFull, &make_handler_autofeed, false},
    {CAP_SERIALNUMBER, kReadOnly, &make_handler_serialnumber, false},
    {CAP_AUTOSCAN, kFull, &make_handler_autoscan, false},
    {CAP_CUSTOMDSDATA, kReadOnly, &make_handler_customdsdata, false},
    {CAP_DOUBLEFEEDDETECTION, kFull, &make_handler_doublefeeddetection, false},
    {CAP_FEEDERLOADED, kReadOnly, &make_handler_feederloaded, false},
};

}  // namespace

void register_standard_capabilities(korvel_ds& ds) {
    // Evaluated once before the loop. With no device the UI rows are skipped, and has_ui is never
    // called through a null pointer.
    const bool has_ui = ds.device != nullptr && ds.device->has_ui();
    for (const standard_row& row : kRows) {
        // A skipped row leaves any entry already stored for its id untouched; nothing is erased.
        if (row.ui_only && !has_ui) continue;
        // The flags are stored before the factory runs. If a factory throws std::bad_alloc, the
        // failing row keeps its flags without a new handler, and earlier rows stay registered.
        ds.cap_maps.query_flags[row.id] = row.flags;
        // operator[] creates the entry or replaces a handler already there, so a second call
        // rebuilds every handler.
        ds.cap_maps.handlers[row.id] = row.make(ds);
    }
}

}  // namespace korvel
