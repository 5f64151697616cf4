#pragma once

#include <cstddef>

namespace vantrelisk::bench
{

// Heap allocations through operator new so far, in a program linking vrk_bench_allocations (which replaces it).
std::size_t allocationCount();

}
