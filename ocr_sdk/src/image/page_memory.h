// Memory for whole-page buffers (decoded pixels, levelled pages).
//
// A fresh A4 grey page spans over two thousand 4 KB pages of memory, and on
// virtual machines the first write to each can cost tens of microseconds:
// tens of milliseconds a buffer. Page buffers are asked for in huge pages
// instead, where the system allows them (transparent huge pages on request),
// so fresh memory is filled in a few faults. The memory is malloc's,
// released with free().
#pragma once

#include <cstddef>
#include <cstdint>

// `bytes` of uninitialised memory (malloc's contract); null when memory runs
// out or `bytes` is 0. From 2 MB on, whole huge pages aligned to them
// (AllocateScratchBuffer): such memory comes back fresh from malloc every
// time, but a few huge faults cost less than the hundreds of small ones at
// the ends of a buffer that only its inner 2 MB spans could be advised for.
uint8_t* AllocatePageBuffer(size_t bytes);
// `bytes` rounded up to whole huge pages and aligned to them, so that even a
// buffer under 2 MB (a file read whole) is filled in one fault. Null when
// memory runs out or `bytes` is 0.
uint8_t* AllocateScratchBuffer(size_t bytes);
// As AllocatePageBuffer, every byte 0.
uint8_t* AllocateZeroedPageBuffer(size_t bytes);
// Asks for huge pages under the whole 2 MB spans inside [p, p + bytes) of an
// allocation made elsewhere (a vector reserved for a page), before it is
// first written.
void AdviseHugePages(void* p, size_t bytes);
