// Keeping the heap memory of decompressed members for the next ones.
//
// Each member decompressed into memory grows a buffer of its own, which the
// writer thread frees once the member is written.  By default the C library
// serves such buffers from fresh mappings or hands the freed top of the heap
// back to the system, so every member's buffer is faulted in and zeroed by
// the kernel again; kept, the next member reuses the same pages.
#pragma once

#include <cstddef>

namespace winhost::cabinet {

/// From now on for the whole process: blocks smaller than `largest_block`
/// come from the heap rather than from mappings of their own, and up to
/// `retained` bytes freed at the heap's top stay with the process.  The
/// first call decides; later ones change nothing.
void KeepFreedMemoryForReuse(std::size_t largest_block, std::size_t retained);

}  // namespace winhost::cabinet
