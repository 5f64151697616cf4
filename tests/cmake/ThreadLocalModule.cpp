/*
 * Counts calls per thread; C linkage keeps the name dlsym looks up.
 */
namespace
{
thread_local int touches = 0;
}

extern "C" int vrkTouchThreadLocal()
{
    return ++touches;
}
