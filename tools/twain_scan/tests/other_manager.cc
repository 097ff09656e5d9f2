// A TWAIN source manager that is not the suite's stand-in: DSM_Entry alone,
// as a standard Linux manager exports it, under the same file names.
#include "twain/twain_defs.h"

extern "C" __attribute__((visibility("default"))) TW_UINT16 DSM_Entry(pTW_IDENTITY, pTW_IDENTITY,
                                                                      TW_UINT32, TW_UINT16,
                                                                      TW_UINT16, TW_MEMREF) {
    return TWRC_FAILURE;
}
