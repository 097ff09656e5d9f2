// The nine generated handler kinds of the custom capabilities.
//
// Method: one frame for every kind. Each call asks the getter for the option
// number; with a number of 1 or more the device reports the option's values
// through the value callback of the kind's type into fresh working values
// (default, current, and the list or the range bounds the kind needs). GET
// replies are built from those values for the handler's own id; SET reads
// the application's value, RESET takes the reported default, and both ask
// the getter again and let the device accept or refuse the value. Nothing
// is kept between calls.
//
// Starting values (what a reply carries for a value the device did not
// report, or when nothing is read): 0, false and the empty string.
#include <string>
#include <utility>
#include <vector>

#include "capabilities/option_values.h"
#include "custom_capabilities/custom_capabilities.h"
#include "twain/capability.h"
#include "twain/containers.h"
#include "twain/strings.h"

namespace korvel {

namespace {

using Twain::Capability;
using Twain::Fix32;
using Twain::Result;

enum class shape { list, range, plain };

// The three things a handler is bound to.
struct binding {
    korvel_ds* source;
    TW_UINT16 id;
    option_getter getter;

    // -1 (no option) while the source holds no device.
    int32_t option_number() const {
        skanvel::scanner_device* device = source->device;
        return device == nullptr ? -1 : (device->*getter)();
    }
};

template <class T>
struct working_values {
    T default_value{};
    T current{};
    T minimum{};
    T maximum{};
    T step{};
    std::vector<T> list;
};

// The last position equal to `value`, 0 when none.
template <class T>
TW_UINT32 last_index_of(const std::vector<T>& list, const T& value) {
    TW_UINT32 index = 0;
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i] == value) index = static_cast<TW_UINT32>(i);
    return index;
}

Twain::Str64 to_str64(const std::string& text) {
    Twain::Str64 field{};
    Twain::utf8_to_str64(text, field);
    return field;
}
Twain::Str255 to_str255(const std::string& text) {
    Twain::Str255 field{};
    Twain::utf8_to_str255(text, field);
    return field;
}

// Enumeration of items converted by `convert`, indices taken on the
// working values before conversion.
template <class Item, class T, class Convert>
Twain::Enumeration<Item> enumeration_of(const working_values<T>& w, Convert convert) {
    Twain::Enumeration<Item> e;
    e.values.reserve(w.list.size());
    for (const T& v : w.list) e.values.push_back(convert(v));
    e.current_index = last_index_of(w.list, w.current);
    e.default_index = last_index_of(w.list, w.default_value);
    return e;
}

struct list_int {
    using value_type = int32_t;
    static constexpr shape kShape = shape::list;
    static Capability one(TW_UINT16 id, int32_t v) { return Twain::make_one_value_int32(id, v); }
    static Capability full(TW_UINT16 id, const working_values<int32_t>& w) {
        return Twain::make_enumeration_int32(
            id, enumeration_of<TW_INT32>(w, [](int32_t v) { return TW_INT32{v}; }));
    }
    static int32_t read(const Capability& cap) { return Twain::read_current_int32(cap); }
};

struct list_fixed {
    using value_type = float;
    static constexpr shape kShape = shape::list;
    static Capability one(TW_UINT16 id, float v) {
        return Twain::make_one_value_fix32(id, Twain::float_to_fix32(v));
    }
    static Capability full(TW_UINT16 id, const working_values<float>& w) {
        return Twain::make_enumeration_fix32(id, enumeration_of<Fix32>(w, Twain::float_to_fix32));
    }
    static float read(const Capability& cap) {
        return Twain::fix32_to_float(Twain::read_current_fix32(cap));
    }
};

struct list_string {
    using value_type = std::string;
    static constexpr shape kShape = shape::list;
    static Capability one(TW_UINT16 id, const std::string& v) {
        return Twain::make_one_value_str64(id, to_str64(v));
    }
    static Capability full(TW_UINT16 id, const working_values<std::string>& w) {
        return Twain::make_enumeration_str64(id, enumeration_of<Twain::Str64>(w, to_str64));
    }
    static std::string read(const Capability& cap) {
        return Twain::fixed_str_to_utf8(Twain::read_current_str64(cap));
    }
};

struct range_int : list_int {
    static constexpr shape kShape = shape::range;
    static Capability full(TW_UINT16 id, const working_values<int32_t>& w) {
        return Twain::make_range_int32(id, w.minimum, w.maximum, w.step, w.current,
                                       w.default_value);
    }
};

struct range_fixed : list_fixed {
    static constexpr shape kShape = shape::range;
    static Capability full(TW_UINT16 id, const working_values<float>& w) {
        using Twain::float_to_fix32;
        return Twain::make_range_fix32(id, float_to_fix32(w.minimum), float_to_fix32(w.maximum),
                                       float_to_fix32(w.step), float_to_fix32(w.current),
                                       float_to_fix32(w.default_value));
    }
};

// The plain kinds answer MSG_GET with the current value.
template <class Base>
struct plain : Base {
    static constexpr shape kShape = shape::plain;
    static Capability full(TW_UINT16 id, const working_values<typename Base::value_type>& w) {
        return Base::one(id, w.current);
    }
};

struct boolean_values {
    using value_type = bool;
    static Capability one(TW_UINT16 id, bool v) {
        return Twain::make_one_value_bool(id, Twain::device_to_twain_bool(v));
    }
    static bool read(const Capability& cap) {
        return Twain::twain_to_device_bool(Twain::read_current_bool(cap)) != 0;
    }
};

struct string255_values {
    using value_type = std::string;
    static Capability one(TW_UINT16 id, const std::string& v) {
        return Twain::make_one_value_str255(id, to_str255(v));
    }
    static std::string read(const Capability& cap) {
        return Twain::fixed_str_to_utf8(Twain::read_current_str255(cap));
    }
};

using bool_kind = plain<boolean_values>;
using int_kind = plain<list_int>;
using fixed_kind = plain<list_fixed>;
using string_kind = plain<string255_values>;

template <class T>
Result write_value(const binding& b, const T& value) {
    const int32_t option = b.option_number();
    if (option < 1 || b.source->write_device_option(option, &value) != 0)
        return Result::failure(TWCC_BADVALUE);
    return Result::success();
}

template <class Kind>
struct custom_handler {
    binding b;

    Result operator()(Twain::Msg msg, Capability& cap) const {
        using T = typename Kind::value_type;
        working_values<T> w;
        skanvel::option_values<T> record;
        record.default_value = &w.default_value;
        record.current = &w.current;
        if constexpr (Kind::kShape == shape::list) record.vector = &w.list;
        if constexpr (Kind::kShape == shape::range) {
            record.minimum = &w.minimum;
            record.maximum = &w.maximum;
            record.step = &w.step;
        }
        const int32_t option = b.option_number();
        if (option >= 1) Twain::get_values(*b.source->device, option, record);

        switch (msg) {
            case MSG_SET: {
                const T value = Kind::read(cap);
                return write_value(b, value);
            }
            case MSG_RESET:
                return write_value(b, w.default_value);
            case MSG_GETCURRENT:
                cap = Kind::one(b.id, w.current);
                break;
            case MSG_GETDEFAULT:
                cap = Kind::one(b.id, w.default_value);
                break;
            default:
                cap = Kind::full(b.id, w);
                break;
        }
        return Result::success();
    }
};

template <class Kind>
cap_handler make(korvel_ds& source, int group) {
    const custom_member& m = custom_member_of(group);
    return custom_handler<Kind>{binding{&source, m.id, m.getter}};
}

}  // namespace

cap_handler custom_cap_list_int(korvel_ds& s, int g) { return make<list_int>(s, g); }
cap_handler custom_cap_list_fixed(korvel_ds& s, int g) { return make<list_fixed>(s, g); }
cap_handler custom_cap_list_string(korvel_ds& s, int g) { return make<list_string>(s, g); }
cap_handler custom_cap_range_int(korvel_ds& s, int g) { return make<range_int>(s, g); }
cap_handler custom_cap_range_fixed(korvel_ds& s, int g) { return make<range_fixed>(s, g); }
cap_handler custom_cap_bool(korvel_ds& s, int g) { return make<bool_kind>(s, g); }
cap_handler custom_cap_int(korvel_ds& s, int g) { return make<int_kind>(s, g); }
cap_handler custom_cap_fixed(korvel_ds& s, int g) { return make<fixed_kind>(s, g); }
cap_handler custom_cap_string(korvel_ds& s, int g) { return make<string_kind>(s, g); }

cap_handler make_custom_handler(custom_kind kind, korvel_ds& source, int group) {
    switch (kind) {
        case custom_kind::list_int:
            return custom_cap_list_int(source, group);
        case custom_kind::list_fixed:
            return custom_cap_list_fixed(source, group);
        case custom_kind::list_string:
            return custom_cap_list_string(source, group);
        case custom_kind::range_int:
            return custom_cap_range_int(source, group);
        case custom_kind::range_fixed:
            return custom_cap_range_fixed(source, group);
        case custom_kind::boolean:
            return custom_cap_bool(source, group);
        case custom_kind::integer:
            return custom_cap_int(source, group);
        case custom_kind::fixed:
            return custom_cap_fixed(source, group);
        case custom_kind::string:
            return custom_cap_string(source, group);
    }
    return {};
}

}  // namespace korvel
