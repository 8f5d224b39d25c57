#pragma once

#include <cstddef>

namespace platform {

// Sets the C library's allocator up for Kestal's work, once, at start-up
// (main, the headless tools, the test programs), before any other thread:
//   - one arena for all threads: glibc otherwise gives each new thread that
//     allocates an arena of its own, up to eight per processor, so thousands
//     of short jobs pay for creating arenas and their freed memory is spread
//     over all of them. The workers allocate a handful of buffers each and
//     then read and write, so sharing one costs no waiting worth measuring,
//     and the heap prepareHeap made ready serves every job;
//   - blocks of up to 32 MiB come from the heap, not from mappings of their
//     own, and up to 64 MiB freed at the heap's top stay there: the block
//     prepareHeap makes is then carved up by the small allocations after it.
//     What it costs: a process may keep up to 64 MiB it freed, until
//     returnFreeMemory hands it back after a burst of work.
// Without the GNU C library it does nothing.
void setUpAllocator();

// Hands the heap's free memory back to the system. The C library keeps what
// thousands of finished jobs freed (in the arenas of their threads) for
// reuse; without this a run's memory stays at its peak after a large drop.
// Costs a walk over the heap: for when a burst of work has ended.
void returnFreeMemory();

// Makes `bytes` of the heap ready before a burst of small allocations that
// will stay (a drop of thousands of files keeps a little for each until its
// jobs have run; setUpAllocator keeps it in the heap): one call has the
// system supply the pages, where each page would otherwise cost a page fault
// when first touched, which on a virtual machine takes several microseconds. Only a hint: nothing is reserved for
// anyone, and without the GNU C library it does nothing.
void prepareHeap(std::size_t bytes);

} // namespace platform
