// Backing a buffer with memory in one go before filling it.
#pragma once

#include <cstddef>

namespace lvtypes {

// Asks the kernel to back the whole pages of [p, p + n) with writable memory
// in one call. A buffer that is about to be filled otherwise takes one page
// fault per fresh page as it is written, which costs far more, on virtual
// machines most of all. Only a hint: small ranges are left alone, and a
// kernel without MADV_POPULATE_WRITE (before Linux 5.14) simply faults the
// pages in as they are written. What it earns, measured with and without
// it, is in bench/results.md, "Speed tricks".
void prefaultForWrite(void* p, size_t n);

}  // namespace lvtypes
