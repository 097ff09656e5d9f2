// The standard and vendor capability handlers as the registration uses
// them: one factory per capability id, each making the id's cap_handler
// bound to one source (or to its fixed value), and the registration of all
// of them with their query flags.
//
// A factory allocates nothing but the handler itself (std::bad_alloc). The
// handlers hold a pointer to their source, which must outlive them.
#pragma once

#include "entry/korvel_ds.h"

namespace korvel {

// Device, feeder and interface.
cap_handler make_handler_xfercount(korvel_ds& ds);            // 0x0001
cap_handler make_handler_uicontrollable(korvel_ds& ds);       // 0x100E fixed TRUE
cap_handler make_handler_indicators(korvel_ds& ds);           // 0x100B
cap_handler make_handler_deviceonline(korvel_ds& ds);         // 0x100F
cap_handler make_handler_enabledsuionly(korvel_ds& ds);       // 0x1014 fixed TRUE list
cap_handler make_handler_paperdetectable(korvel_ds& ds);      // 0x100D fixed TRUE
cap_handler make_handler_feederenabled(korvel_ds& ds);        // 0x1002
cap_handler make_handler_duplex(korvel_ds& ds);               // 0x1012 fixed TWDX_1PASSDUPLEX
cap_handler make_handler_duplexenabled(korvel_ds& ds);        // 0x1013
cap_handler make_handler_autofeed(korvel_ds& ds);             // 0x1007
cap_handler make_handler_serialnumber(korvel_ds& ds);         // 0x1024
cap_handler make_handler_autoscan(korvel_ds& ds);             // 0x1010
cap_handler make_handler_customdsdata(korvel_ds& ds);         // 0x1015
cap_handler make_handler_doublefeeddetection(korvel_ds& ds);  // 0x103F
cap_handler make_handler_feederloaded(korvel_ds& ds);         // 0x1003

// Image format and transfer.
cap_handler make_handler_compression(korvel_ds& ds);            // 0x0100
cap_handler make_handler_units(korvel_ds& ds);                  // 0x0102 fixed TWUN_INCHES
cap_handler make_handler_bitdepth(korvel_ds& ds);               // 0x112B
cap_handler make_handler_bitorder(korvel_ds& ds);               // 0x111C fixed TWBO_MSBFIRST
cap_handler make_handler_planarchunky(korvel_ds& ds);           // 0x1120 fixed TWPC_CHUNKY
cap_handler make_handler_pixelflavor(korvel_ds& ds);            // 0x111F fixed TWPF_CHOCOLATE
cap_handler make_handler_xfermech(korvel_ds& ds);               // 0x0103
cap_handler make_handler_pixeltype(korvel_ds& ds);              // 0x0101
cap_handler make_handler_automaticcolorenabled(korvel_ds& ds);  // 0x1159
cap_handler make_handler_automaticcolornoncolorpixeltype(korvel_ds& ds);  // 0x115A
cap_handler make_handler_jpegquality(korvel_ds& ds);                      // 0x1153
cap_handler make_handler_imagefileformat(korvel_ds& ds);                  // 0x110C

// Image geometry and enhancement. The Y resolution and Y native resolution
// factories make the same handler as their X counterparts (replies of the
// resolution handler carry 0x1118; the native ones the requested id).
cap_handler make_handler_xresolution(korvel_ds& ds);               // 0x1118
cap_handler make_handler_yresolution(korvel_ds& ds);               // 0x1119
cap_handler make_handler_xnativeresolution(korvel_ds& ds);         // 0x1116 fixed 200.0
cap_handler make_handler_ynativeresolution(korvel_ds& ds);         // 0x1117
cap_handler make_handler_supportedsizes(korvel_ds& ds);            // 0x1122
cap_handler make_handler_physicalwidth(korvel_ds& ds);             // 0x1111
cap_handler make_handler_physicalheight(korvel_ds& ds);            // 0x1112
cap_handler make_handler_orientation(korvel_ds& ds);               // 0x1110
cap_handler make_handler_rotation(korvel_ds& ds);                  // 0x1121
cap_handler make_handler_autosize(korvel_ds& ds);                  // 0x1156
cap_handler make_handler_automaticcropusesframe(korvel_ds& ds);    // 0x1157
cap_handler make_handler_automaticborderdetection(korvel_ds& ds);  // 0x1150
cap_handler make_handler_automaticdeskew(korvel_ds& ds);           // 0x1151
cap_handler make_handler_automaticrotate(korvel_ds& ds);           // 0x1152
cap_handler make_handler_autodiscardblankpages(korvel_ds& ds);     // 0x1134
cap_handler make_handler_filter(korvel_ds& ds);                    // 0x1106
cap_handler make_handler_brightness(korvel_ds& ds);                // 0x1101
cap_handler make_handler_contrast(korvel_ds& ds);                  // 0x1103
cap_handler make_handler_gamma(korvel_ds& ds);                     // 0x1108

// Vendor ids.
cap_handler make_handler_vendor_8091(korvel_ds& ds);
cap_handler make_handler_vendor_8092(korvel_ds& ds);
cap_handler make_handler_vendor_8037(korvel_ds& ds);
cap_handler make_handler_vendor_8107(korvel_ds& ds);
cap_handler make_handler_vendor_8106(korvel_ds& ds);  // replies carry 0x1157
cap_handler make_handler_vendor_8113(korvel_ds& ds);
cap_handler make_handler_vendor_8111(korvel_ds& ds);
cap_handler make_handler_vendor_8114(korvel_ds& ds);
cap_handler make_handler_vendor_8105(korvel_ds& ds);
cap_handler make_handler_vendor_8104(korvel_ds& ds);
cap_handler make_handler_vendor_8097(korvel_ds& ds);
cap_handler make_handler_vendor_8022(korvel_ds& ds);
cap_handler make_handler_vendor_8007(korvel_ds& ds);
cap_handler make_handler_vendor_8025(korvel_ds& ds);
cap_handler make_handler_vendor_8200(korvel_ds& ds);

// Registers every id above with its query flags (13 read-only, 31 full),
// flags first, each entry created or overwritten. CAP_UICONTROLLABLE and
// CAP_INDICATORS only when the source holds a device whose has_ui answers
// true. Throws std::bad_alloc.
void register_standard_capabilities(korvel_ds& ds);

}  // namespace korvel
