// Compiled into every program of a build with AddressSanitizer; ASAN_OPTIONS still adds to these and overrides them.
//
// The leak check at exit scans every live thread's thread-local blocks. It learns those of a module loaded at run
// time (libjpeg, which Qt's image plugins bring) by watching __tls_get_addr, and the runtime of GCC 12 and clang 14
// takes a block that starts 16 bytes into a page for one with the header of C libraries older than 2.25: it reads
// the two words before the block as its start and length. This C library allocates the block with malloc, so about
// one block in 128 lands there, the words read are the allocator's chunk header, and the check's tracer dies
// scanning what they name ("Tracer caught signal 11"). Not watching leaves those blocks unscanned, which can only
// report a leak that is not one, never hide one.
extern "C" const char *__asan_default_options()
{
    return "intercept_tls_get_addr=0";
}
