// Layout of the Latin model file: the projection matrix and the language
// database blobs behind a small directory. The generator writes it; the
// engine embeds it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace glyphcore {

inline constexpr char kLatinModelMagic[9] = "KVLATIN1";
inline constexpr size_t kLatinModelHeaderBytes = 16;  // magic, projection offset, entries
inline constexpr size_t kLatinProjectionBytes = 64 * 260 * 2;

struct LatinModelFile {
    const uint8_t* data;
    size_t size;
};

// The compiled-in model file.
LatinModelFile BuiltinLatinModel();
// The projection of a model file, or null when the file is malformed.
const int16_t* ModelProjection(const LatinModelFile& f);
// The blob of a database code, or null (size 0) when the file has none.
const uint8_t* ModelDbBlob(const LatinModelFile& f, int code, size_t* size);

}  // namespace glyphcore
