// The harvester's reading model, loaded from a file (see model_from_file.cc).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace latin_model {

// Loads the model file every later Latin reading uses; false when it cannot
// be read or has no projection. Call before the first engine is made.
bool LoadReadingModel(const std::string& path);

}  // namespace latin_model
