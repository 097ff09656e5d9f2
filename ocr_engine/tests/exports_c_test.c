/* The public header compiles as C and its exports link from C. */
#include "glyphcore.h"

int glyphcore_c_smoke(void);
int glyphcore_c_smoke(void) {
    OcrEngine* engine = 0;
    int kinds[] = {OCR_KIND_CHINESE_GB, OCR_KINDS_END};
    int rc = OcrCreate(&engine, 0);
    if (rc == OCR_OK) rc = OcrSetKinds(engine, kinds);
    if (rc == OCR_OK) {
        PackedBitmap* page = 0;
        OcrLayoutBox* boxes = 0;
        int count = 0;
        if (OcrLayoutPage(engine, 0, 8, 8, 0, 0, 0, &page, &boxes, &count) != OCR_ERR_ARGUMENT)
            rc = -1;
    }
    OcrDestroy(engine);
    return rc;
}
