// Discriminative refinement of the main prototypes (learning vector
// quantisation over the projected training renderings).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <vector>

namespace chinese_model {

struct RefineConfig {
    int threads = 3;
    int epochs = 0;        // 0: no refinement
    double rate = 0.03;    // step at the first epoch, falling linearly to 0
    double window = 0.75;  // Euclidean distance ratio that makes a rendering move prototypes
    int shortlist = 6;     // nearest prototype clusters searched for rivals
};

// Squared distance of a float vector to a byte vector (64 values each),
// summed in index order.
float Dist2(const float* a, const uint8_t* x);

// Moves prototypes (64-byte vectors, class of each) so that renderings lie
// nearer to a prototype of their own class than to any rival's. `sameClass`
// tells classes that count as one answer (a form and its fold), which are
// never pushed apart. Renderings are the rows of `vectors` with class
// `classes`; those of classes without prototypes are ignored. Deterministic.
void RefinePrototypes(const RefineConfig& cfg, const std::vector<uint8_t>& vectors,
                      const std::vector<uint16_t>& classes,
                      const std::function<bool(int, int)>& sameClass,
                      std::vector<std::array<uint8_t, 64>>* prototypes,
                      const std::vector<uint16_t>& prototypeClasses, std::ostream& report);

// Renderings of each class (index = class) that lie nearer a rival than a
// prototype of their own class, or within the window.
std::vector<int> ContestedRenderings(const RefineConfig& cfg, const std::vector<uint8_t>& vectors,
                                     const std::vector<uint16_t>& classes,
                                     const std::function<bool(int, int)>& sameClass,
                                     const std::vector<std::array<uint8_t, 64>>& prototypes,
                                     const std::vector<uint16_t>& prototypeClasses);

}  // namespace chinese_model
