// An owner for malloc'd memory, for buffers handed to a C caller (who frees
// them with free()) once complete: every early return releases them.
#pragma once

#include <cstdlib>
#include <memory>

namespace glyphcore {

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <typename T>
using MallocOwned = std::unique_ptr<T, FreeDeleter>;

}  // namespace glyphcore
