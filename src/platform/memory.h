#pragma once

namespace platform {

// Hands the heap's free memory back to the system. The C library keeps what
// thousands of finished jobs freed (in the arenas of their threads) for
// reuse; without this a run's memory stays at its peak after a large drop.
// Costs a walk over the heap: for when a burst of work has ended.
void returnFreeMemory();

} // namespace platform
