#pragma once

#include <functional>

namespace vantrelisk
{

// Runs a function a caller handed to a control. Exceptions cannot travel through the event loop, so one that
// escapes the caller's function ends here; the caller reports its own failures.
inline void runCallerAction(const std::function<void()> &action) noexcept
{
    if (!action) {
        return;
    }
    try {
        action();
    } catch (...) {
    }
}

}
