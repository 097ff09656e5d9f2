// Hoare's FIND: partition around the value at the target position and keep
// the side that holds the target until one element remains; run once per
// target, the second run confined to the part the first left open.
#include "select_kth.h"

#include <utility>

namespace glyphcore {
namespace {

void Find(int16_t* a, int lo, int hi, int k) {
    while (lo < hi) {
        const int16_t pivot = a[k];
        int i = lo, j = hi;
        do {
            while (a[i] < pivot) ++i;
            while (pivot < a[j]) --j;
            if (i <= j) {
                std::swap(a[i], a[j]);
                ++i;
                --j;
            }
        } while (i <= j);
        if (j < k) lo = i;
        if (k < i) hi = j;
    }
}

}  // namespace

void SelectKth(int16_t* values, int n, int k1, int k2) {
    if (values == nullptr || n <= 0 || k1 < 0 || k2 < k1 || k2 >= n) return;
    if (k1 > n - k2) {
        Find(values, 0, n - 1, k1);
        Find(values, k1, n - 1, k2);
    } else {
        Find(values, 0, n - 1, k2);
        Find(values, 0, k2, k1);
    }
}

}  // namespace glyphcore
