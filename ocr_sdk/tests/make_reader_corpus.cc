// Writes the real-world-shaped image files into the readers' fuzz corpora,
// one folder per reader: make_reader_corpus <corpus folder>. Deterministic;
// rerun it after changing real_world_files.cc and commit the files.
#include <cstdio>
#include <string>

#include "real_world_files.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    for (const imgtest::RealWorldFile& f : imgtest::RealWorldFiles()) {
        const std::string path = std::string(argv[1]) + "/" + f.corpusDir + "/" + f.name;
        if (!imgtest::MakeRealWorldFile(f.name, path)) {
            std::fprintf(stderr, "could not write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
