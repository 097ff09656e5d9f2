// Member table of the custom ids 0x881C to 0x8836 (groups 27 to 53).
//
// Nine of these options are also read by standard or vendor capabilities:
// 0x881C ICAP_AUTOMATICDESKEW, 0x881E ICAP_BRIGHTNESS, 0x881F ICAP_CONTRAST,
// 0x8820 ICAP_GAMMA, 0x8821 ICAP_AUTOMATICBORDERDETECTION, 0x882A vendor
// 0x8092, 0x882C CAP_DOUBLEFEEDDETECTION, 0x882F CAP_XFERCOUNT and 0x8833
// vendor 0x8107. They share state only through the device.
#include "custom_capabilities/custom_capabilities.h"

namespace korvel {

namespace {

using D = skanvel::scanner_device;

constexpr custom_member kFurther[27] = {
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

}  // namespace

std::span<const custom_member, 27> custom_members_further() {
    return std::span<const custom_member, 27>(kFurther);
}

}  // namespace korvel
