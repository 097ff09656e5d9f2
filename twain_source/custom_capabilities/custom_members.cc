// Member table of the custom ids 0x8801 to 0x8836 (groups 0 to 53).
//
// Options also read by standard or vendor capabilities (they share state
// only through the device): 0x8803 by ICAP_AUTOMATICCOLORENABLED; 0x8818
// (resolution) by ICAP_XRESOLUTION, ICAP_YRESOLUTION, the physical sizes and
// the image information and layout; 0x881C ICAP_AUTOMATICDESKEW, 0x881E
// ICAP_BRIGHTNESS, 0x881F ICAP_CONTRAST, 0x8820 ICAP_GAMMA, 0x8821
// ICAP_AUTOMATICBORDERDETECTION, 0x882A vendor 0x8092, 0x882C
// CAP_DOUBLEFEEDDETECTION, 0x882F CAP_XFERCOUNT and 0x8833 vendor 0x8107.
#include "custom_capabilities/custom_capabilities.h"

namespace korvel {

namespace {

using D = skanvel::scanner_device;

constexpr custom_member kMembers[kCustomGroups] = {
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
    {0x881C, 43, &D::auto_deskew_option, "auto_deskew_option", 0},
    {0x881D, 44, &D::option_881D, "option_881D", 0},
    {0x881E, 45, &D::brightness_option, "brightness_option", 0},
    {0x881F, 46, &D::contrast_option, "contrast_option", 0},
    {0x8820, 47, &D::gamma_option, "gamma_option", 0},
    {0x8821, 48, &D::auto_border_detection_option, "auto_border_detection_option", 0},
    {0x8822, 49, &D::option_8822, "option_8822", 0x8016},
    {0x8823, 50, &D::option_8823, "option_8823", 0x8100},
    {0x8824, 51, &D::option_8824, "option_8824", 0x8099},
    {0x8825, 52, &D::option_8825, "option_8825", 0x8098},
    {0x8826, 53, &D::option_8826, "option_8826", 0},
    {0x8827, 54, &D::option_8827, "option_8827", 0},
    {0x8828, 55, &D::option_8828, "option_8828", 0},
    {0x8829, 56, &D::option_8829, "option_8829", 0x8018},
    {0x882A, 57, &D::option_8092, "option_8092", 0},
    {0x882B, 58, &D::option_882B, "option_882B", 0x8004},
    {0x882C, 59, &D::double_feed_detection_option, "double_feed_detection_option", 0},
    {0x882D, 60, &D::option_882D, "option_882D", 0x8090},
    {0x882E, 61, &D::option_882E, "option_882E", 0},
    {0x882F, 62, &D::xfer_count_option, "xfer_count_option", 0},
    {0x8830, 63, &D::option_8830, "option_8830", 0},
    {0x8831, 64, &D::option_8831, "option_8831", 0x8005},
    {0x8832, 65, &D::option_8832, "option_8832", 0x8096},
    {0x8833, 66, &D::option_8107, "option_8107", 0},
    {0x8834, 67, &D::option_8834, "option_8834", 0x8006},
    {0x8835, 68, &D::option_8835, "option_8835", 0x8021},
    {0x8836, 69, &D::option_8836, "option_8836", 0},
};

// Group g has the id 0x8801 + g and reads getter 16 + g.
constexpr bool rows_follow_their_groups() {
    for (int g = 0; g < kCustomGroups; ++g) {
        if (kMembers[g].id != kFirstCustomId + g) return false;
        if (kMembers[g].getter_position != kFirstCustomGetter + g) return false;
    }
    return true;
}
static_assert(rows_follow_their_groups());

}  // namespace

const custom_member& custom_member_of(int group) { return kMembers[group]; }

}  // namespace korvel
