#pragma once

#include <time.h>

namespace vantrelisk::bench
{

// CPU time, in seconds, that the whole process has used so far.
inline double processSeconds()
{
    timespec spent {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &spent);
    return double(spent.tv_sec) + double(spent.tv_nsec) / 1e9;
}

// CPU time, in seconds, that the calling thread has used so far.
inline double threadSeconds()
{
    timespec spent {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &spent);
    return double(spent.tv_sec) + double(spent.tv_nsec) / 1e9;
}

}
