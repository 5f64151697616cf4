#pragma once

#include <QtGlobal>

namespace vantrelisk::hostile
{

// The process's resident memory as the kernel counts it (/proc/self/status), in bytes: what a flood costs the
// whole program, its network threads included. 0 where the figure cannot be read.
qint64 residentBytes();
// The highest resident size since the last resetPeakResident() (or since the process started).
qint64 peakResidentBytes();
// Starts a new peak at the present resident size; false where the kernel does not allow it.
bool resetPeakResident();

}
