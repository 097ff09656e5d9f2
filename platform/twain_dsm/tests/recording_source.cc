// A data source that records the triplets reaching it, for the tests of what
// the source manager sends a source. It answers every triplet with success
// but those of the data argument type it is told to refuse.
#include "recording_source.h"

#include <cstring>
#include <vector>

namespace {

std::vector<recorded_call>& calls() {
    static std::vector<recorded_call> list;
    return list;
}
TW_UINT16 g_refused_dat = 0xFFFF;

}  // namespace

extern "C" {

RECORDING_SOURCE_API TW_UINT16 DS_Entry(pTW_IDENTITY origin, TW_UINT32 dg, TW_UINT16 dat,
                                        TW_UINT16 msg, TW_MEMREF data) {
    recorded_call call{origin ? TW_UINT32{origin->Id} : 0u, dg, dat, msg, 0};
    if (dat == DAT_IDENTITY && data) {
        auto* identity = static_cast<TW_IDENTITY*>(data);
        if (msg == MSG_GET) {
            const TW_UINT32 keep = identity->Id;
            *identity = TW_IDENTITY{};
            identity->Id = keep;
            std::strcpy(identity->ProductName, "recording source");
        }
        call.identity_id = identity->Id;
    }
    calls().push_back(call);
    return dat == g_refused_dat ? TWRC_FAILURE : TWRC_SUCCESS;
}

RECORDING_SOURCE_API size_t recording_source_calls(recorded_call* out, size_t capacity) {
    const std::vector<recorded_call>& list = calls();
    for (size_t i = 0; i < list.size() && i < capacity; ++i) out[i] = list[i];
    return list.size();
}

RECORDING_SOURCE_API void recording_source_reset(TW_UINT16 refused_dat) {
    calls().clear();
    g_refused_dat = refused_dat;
}

}  // extern "C"
