// Stand-in for the glyph path search until it is built: it reads nothing, so
// the second segmentation pass takes its own fallback and reads a stretch as
// one glyph. The search replaces this file.
#include "glyphcore_latin/resegment.h"
#include "glyphcore_latin/split_paths.h"

namespace glyphcore {

int SearchGlyphPath(LatinState* /*s*/, GlyphCandidate* word, PtrVector* /*out*/) {
    FreeSplitPaths(word->splitPaths);
    word->splitPaths = nullptr;
    return 0;
}

}  // namespace glyphcore
