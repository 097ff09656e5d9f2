/*
 * Splits the arguments after argv[0] into the four CommandLine strings by matching each against a
 * prefix table. The text after the first matching prefix replaces that field, so the last
 * occurrence wins and an empty value clears it.
 */
#include <string_view>

#include "upgrade/launcher.h"

namespace upgrade {

CommandLine parse_command_line(int argc, char** argv) {
    CommandLine values;
    struct Field {
        std::string_view prefix;
        std::string CommandLine::*value;
    };
    const Field fields[] = {
        {kTypePrefix, &CommandLine::type},
        {kAppNamePrefix, &CommandLine::app_name},
        {kDescPrefix, &CommandLine::desc},
        {kPackagePathPrefix, &CommandLine::pkg_path},
    };
    for (int i = 1; i < argc; ++i) {
        if (argv == nullptr || argv[i] == nullptr) continue;
        std::string_view arg = argv[i];
        for (const Field& field : fields) {
            if (arg.starts_with(field.prefix)) {
                values.*field.value = std::string(arg.substr(field.prefix.size()));
                break;
            }
        }
    }
    return values;
}

}  // namespace upgrade
