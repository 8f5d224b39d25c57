#pragma once

#include <cstddef>

namespace platform {

// Hands the heap's free memory back to the system. The C library keeps what
// thousands of finished jobs freed (in the arenas of their threads) for
// reuse; without this a run's memory stays at its peak after a large drop.
// Costs a walk over the heap: for when a burst of work has ended.
void returnFreeMemory();

// Makes `bytes` of the heap ready before a burst of small allocations that
// will stay (a drop of thousands of files keeps a little for each until its
// jobs have run): one call has the system supply the pages, where each page
// would otherwise cost a page fault when first touched, which on a virtual
// machine takes several microseconds. Only a hint: nothing is reserved for
// anyone, and without the GNU C library it does nothing.
void prepareHeap(std::size_t bytes);

} // namespace platform
