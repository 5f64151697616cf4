#pragma once

#include "support/DrainPostedEvents.h"

namespace vrktest
{

// The shared drain under the name these tests know: call it from `cleanup()`.
inline void drainEvents()
{
    testsupport::drainPostedEvents();
}

}
