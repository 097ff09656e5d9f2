// The one export of a model build, and the build's model. Compiled once per
// build with KV_MODEL_NAME (e.g. "R5101") and KV_PRODUCT_ID (e.g. 0x5101).
#include "entry/entry.h"
#include "entry/source_identity.h"

#ifndef KV_MODEL_NAME
#error "KV_MODEL_NAME and KV_PRODUCT_ID are build parameters"
#endif

namespace korvel {
namespace {
constexpr model_info kModel{KV_MODEL_NAME, KV_PRODUCT_ID};
}
const model_info& build_model() { return kModel; }
}  // namespace korvel

// The data source entry of the TWAIN 2.x protocol.
// origin: the application's identity (may be null); dg: data group (compared
// as a whole 32-bit value); dat, msg: the triplet's codes; data: its record.
// Returns the TWRC_ code; the TWCC_ code is kept for DAT_STATUS. Records the
// source hands out (containers, images, custom data) are allocated with the
// source manager's memory functions and belong to the application; records
// the application passes are never freed. Never throws.
extern "C" __attribute__((visibility("default"))) TW_UINT16 DS_Entry(pTW_IDENTITY origin,
                                                                     TW_UINT32 dg, TW_UINT16 dat,
                                                                     TW_UINT16 msg,
                                                                     TW_MEMREF data) {
    return korvel::route_to_source(origin, dg, dat, msg, data).return_code;
}
