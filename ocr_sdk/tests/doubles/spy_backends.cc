// Spies in place of the OFD writer and the export library: they record what
// they were handed.
#include "doubles/fakes.h"
#include "output/backend_calls.h"

int MakeOfdFromContext(RecogContext*, const char* path) {
    fake::Backends().ofdContextPaths.push_back(path);
    return 1;
}

int MakeOfdFromPages(Spage*, const char* path) {
    fake::Backends().ofdPagesPaths.push_back(path);
    return 1;
}

extern "C" int32_t OutwriterWritePages(Spage* first, const char* path, int32_t code) {
    fake::ExportCall call{path, code, 0, 0, 0};
    for (const Spage* p = first; p != nullptr; p = p->next) {
        ++call.pages;
        for (int32_t i = 0; i < p->blockCount; ++i) {
            if (p->blocks[i].type == kBlockTable) ++call.tableBlocks;
            if (p->blocks[i].type == kBlockText) ++call.textBlocks;
        }
    }
    fake::Backends().exports.push_back(call);
    return 0;
}
