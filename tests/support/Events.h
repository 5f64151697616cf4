#pragma once

namespace vrktest
{

// Lets what the last test left behind finish: coroutines resumed from the event queue and deferred deletions.
// Without it, work still queued when the program ends is never freed. Call it from `cleanup()`.
void drainEvents();

}
