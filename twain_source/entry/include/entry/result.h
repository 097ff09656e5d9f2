// The result of every TWAIN operation of the data source, and the message type
// handed to capability handlers.
#pragma once

#include "twain/twain_defs.h"

namespace Twain {

// A TWAIN message code (MSG_*).
using Msg = TW_UINT16;

// DS_Entry returns `return_code`; `condition_code` and `status_data` are kept
// for DAT_STATUS.
struct Result {
    TW_UINT16 condition_code = TWCC_SUCCESS;  // TWCC_*
    TW_UINT16 status_data = 0;                // TW_STATUS.Data; always 0 here
    TW_UINT16 return_code = TWRC_SUCCESS;     // TWRC_*

    static constexpr Result success() { return {TWCC_SUCCESS, 0, TWRC_SUCCESS}; }
    static constexpr Result failure(TW_UINT16 condition) { return {condition, 0, TWRC_FAILURE}; }
    // A return code other than SUCCESS/FAILURE (XFERDONE, CHECKSTATUS ...).
    static constexpr Result with(TW_UINT16 return_code, TW_UINT16 condition = TWCC_SUCCESS) {
        return {condition, 0, return_code};
    }
    friend constexpr bool operator==(const Result&, const Result&) = default;
};

static_assert(sizeof(Result) == 6, "three 16-bit fields");

}  // namespace Twain
