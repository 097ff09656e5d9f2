// Command lines of the generators: "--name value" pairs read against a table
// of what each name sets.
#pragma once

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace chinese_model {

// One option: its name ("--out") and what its value sets; false when the
// value is refused.
struct Option {
    const char* name;
    std::function<bool(const std::string&)> set;
};

inline Option TextOption(const char* name, std::string* to) {
    return {name, [to](const std::string& v) {
                *to = v;
                return true;
            }};
}
inline Option IntOption(const char* name, int* to) {
    return {name, [to](const std::string& v) {
                *to = std::atoi(v.c_str());
                return true;
            }};
}
inline Option RealOption(const char* name, double* to) {
    return {name, [to](const std::string& v) {
                *to = std::atof(v.c_str());
                return true;
            }};
}
// A whole number read as a switch: anything but 0 is on.
inline Option SwitchOption(const char* name, bool* to) {
    return {name, [to](const std::string& v) {
                *to = std::atoi(v.c_str()) != 0;
                return true;
            }};
}

// Reads argv[1..argc) as "--name value" pairs; false on a name the table
// lacks, a name without a value or a refused value.
inline bool ReadOptions(int argc, char** argv, const std::vector<Option>& table) {
    for (int i = 1; i < argc; i += 2) {
        if (i + 1 >= argc) return false;
        const std::string name = argv[i];
        bool known = false;
        for (const Option& o : table) {
            if (name != o.name) continue;
            if (!o.set(argv[i + 1])) return false;
            known = true;
            break;
        }
        if (!known) return false;
    }
    return true;
}

}  // namespace chinese_model
