// Projection-profile reading of tables without usable rulings.
#include "internal.h"

namespace tabulo {

int AnalyzeProfiles(FormContext&, uint8_t*, int32_t, int32_t, int32_t, FormTable**) { return 0; }

}  // namespace tabulo
