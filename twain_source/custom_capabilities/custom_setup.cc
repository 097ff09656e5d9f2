// Registration of the custom capabilities when a source opens.
#include "capabilities/capability_setup.h"
#include "custom_capabilities/custom_capabilities.h"

namespace korvel {

// Picks the handler kind from the option's value type and constraint; for example kTypeFloat under
// kConstraintList gives list_fixed. Only a range over a type other than int or float yields
// nullopt.
std::optional<custom_kind> choose_custom_kind(int32_t value_type, int32_t constraint) {
    switch (constraint) {
        case skanvel::kConstraintList:
            if (value_type == skanvel::kTypeInt) return custom_kind::list_int;
            if (value_type == skanvel::kTypeFloat) return custom_kind::list_fixed;
            if (value_type == skanvel::kTypeBool) return custom_kind::boolean;
            // Any other value type under a list constraint is served as a list of strings.
            return custom_kind::list_string;
        case skanvel::kConstraintRange:
            if (value_type == skanvel::kTypeInt) return custom_kind::range_int;
            if (value_type == skanvel::kTypeFloat) return custom_kind::range_fixed;
            return std::nullopt;
        // Every constraint other than list or range falls here.
        default:
            if (value_type == skanvel::kTypeInt) return custom_kind::integer;
            if (value_type == skanvel::kTypeFloat) return custom_kind::fixed;
            if (value_type == skanvel::kTypeBool) return custom_kind::boolean;
            return custom_kind::string;
    }
}

void setup_custom_capabilities(korvel_ds& source) {
    for (int group = 0; group < kCustomGroups; ++group) {
        const custom_member& member = custom_member_of(group);
        skanvel::scanner_device* device = source.device;
        // A missing device ends the whole loop, so no later group is registered either.
        if (device == nullptr) return;
        const int32_t option = (device->*member.getter)();
        if (option == -1) continue;  // only -1 means absent; 0 and below are still asked
        int32_t value_type = 0;
        int32_t constraint = 0;
        // A group whose option info cannot be read is skipped without a capability.
        if (!device->get_option_info(option, &value_type, &constraint, nullptr)) continue;
        const std::optional<custom_kind> kind = choose_custom_kind(value_type, constraint);
        if (!kind) continue;
        // The handler is given the group index, which selects the row in the member table.
        register_capability(source, member.id, kQueryFull,
                            make_custom_handler(*kind, source, group));
    }
}

}  // namespace korvel
