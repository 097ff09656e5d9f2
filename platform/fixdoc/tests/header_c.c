/* The public header compiles as C: a caller's description of one page. */
#include "fixdoc/fixdoc.h"

int fixdoc_header_c_check(void);

int fixdoc_header_c_check(void) {
    static char16_t text[] = {0x4E2D, 0};
    OfdTextItem item = {text, 1.0, 2.0, 3.0, 4.0, 0, {0, 0, 0, 255}};
    OfdPage page = {210.0, 297.0, 0, &item, 1, 0};
    OfdDocument document = {0, &page, 1, {0, 0}, 0};
    return document.pages[0].items[0].color[3] == 255 ? OFD_OK : OFD_MALFORMED;
}
