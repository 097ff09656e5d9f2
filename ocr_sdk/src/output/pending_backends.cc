// Stand-ins for the OFD writer and the export library until they are built:
// each says on standard error that the format is not available and answers a
// failure, which the dispatch ignores as it ignores the writers' results.
// This file holds nothing else, so a program that defines these functions
// itself never links it.
#include <cstdio>

#include "output/backend_calls.h"

namespace {

constexpr int kNotAvailable = -1;

int NotAvailable(const char* what) {
    std::fprintf(stderr, "%s is not available in this build\n", what);
    return kNotAvailable;
}

}  // namespace

int MakeOfdFromContext(RecogContext*, const char*) { return NotAvailable("OFD output"); }

int MakeOfdFromPages(Spage*, const char*) { return NotAvailable("OFD output"); }

extern "C" int32_t OutwriterWritePages(Spage*, const char*, int32_t) {
    return NotAvailable("The export library");
}
