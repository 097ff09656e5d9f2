// Member table of the custom ids 0x8801 to 0x881B (groups 0 to 26).
//
// Shared options: 0x8803 is also read by ICAP_AUTOMATICCOLORENABLED, 0x8818
// (resolution) by ICAP_XRESOLUTION, ICAP_YRESOLUTION, the physical sizes
// and the image information and layout.
#include "custom_capabilities/custom_capabilities.h"

namespace korvel {

namespace {

using D = skanvel::scanner_device;

constexpr custom_member kFirst[27] = {
    {0x8801, 16, &D::option_8801, "option_8801", 0x8112},
    {0x8802, 17, &D::option_8802, "option_8802", 0},
    {0x8803, 18, &D::auto_color_option, "auto_color_option", 0},
    {0x8804, 19, &D::option_8804, "option_8804", 0},
    {0x8805, 20, &D::option_8805, "option_8805", 0x8026},
    {0x8806, 21, &D::option_8806, "option_8806", 0x8095},
    {0x8807, 22, &D::option_8807, "option_8807", 0x8109},
    {0x8808, 23, &D::option_8808, "option_8808", 0x8110},
    {0x8809, 24, &D::option_8809, "option_8809", 0},
    {0x880A, 25, &D::option_880A, "option_880A", 0},
    {0x880B, 26, &D::option_880B, "option_880B", 0},
    {0x880C, 27, &D::option_880C, "option_880C", 0},
    {0x880D, 28, &D::option_880D, "option_880D", 0x8101},
    {0x880E, 29, &D::option_880E, "option_880E", 0x8102},
    {0x880F, 30, &D::option_880F, "option_880F", 0},
    {0x8810, 31, &D::option_8810, "option_8810", 0},
    {0x8811, 32, &D::option_8811, "option_8811", 0},
    {0x8812, 33, &D::option_8812, "option_8812", 0},
    {0x8813, 34, &D::option_8813, "option_8813", 0},
    {0x8814, 35, &D::option_8814, "option_8814", 0},
    {0x8815, 36, &D::option_8815, "option_8815", 0x8103},
    {0x8816, 37, &D::option_8816, "option_8816", 0},
    {0x8817, 38, &D::option_8817, "option_8817", 0},
    {0x8818, 39, &D::resolution_option, "resolution_option", 0},
    {0x8819, 40, &D::option_8819, "option_8819", 0},
    {0x881A, 41, &D::option_881A, "option_881A", 0x8094},
    {0x881B, 42, &D::option_881B, "option_881B", 0x8108},
};

}  // namespace

std::span<const custom_member, 27> custom_members_first() {
    return std::span<const custom_member, 27>(kFirst);
}

}  // namespace korvel
