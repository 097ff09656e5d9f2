/* The public header compiles as C. */
#include "outwriter/outwriter.h"

int outwriter_header_c_check(void);

int outwriter_header_c_check(void) {
    int32_t (*entry)(struct Spage*, const char*, int32_t) = OutwriterWritePages;
    return entry != 0 && OW_FORMAT_PDF == 0 ? OW_OK : OW_BAD_ARGUMENT;
}
