// The recording data source's control interface (tests/recording_source.cc).
#pragma once

#include <cstddef>

#include "twain/twain_defs.h"

#define RECORDING_SOURCE_API __attribute__((visibility("default")))

struct recorded_call {
    TW_UINT32 app_id;
    TW_UINT32 dg;
    TW_UINT16 dat, msg;
    TW_UINT32 identity_id;  // the Id of a DAT_IDENTITY record, else 0
};

extern "C" {
using recording_source_calls_fn = size_t (*)(recorded_call* out, size_t capacity);
// Forgets the calls so far; from now on triplets of `refused_dat` fail
// (0xFFFF: none).
using recording_source_reset_fn = void (*)(TW_UINT16 refused_dat);
}
