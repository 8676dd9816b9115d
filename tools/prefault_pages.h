#pragma once

#include <cstddef>

namespace quarzel
{

// Maps the whole pages of a fresh allocation in one call before they are written. Touching them
// one by one costs a page fault per 4 KiB, which for a firmware file or the 256 KiB image is more
// than parsing the file. Pages already in use are left as they are. Does nothing off Linux.
void PrefaultPages(void* start, std::size_t size);

} // namespace quarzel
