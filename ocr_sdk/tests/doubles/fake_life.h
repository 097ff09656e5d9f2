// The engine-life double: OcrCreate, OcrSetKinds and OcrDestroy record what
// the SDK front asks for and answer as scripted.
#pragma once

#include <vector>

namespace fake {

struct LifeState {
    int createCode = 0;      // OcrCreate's answer
    int kindsCode = 0;       // OcrSetKinds's answer
    std::vector<int> kinds;  // the list OcrSetKinds was given, up to its -1
    int live = 0;            // engines created and not destroyed
};
LifeState& Life();

}  // namespace fake
