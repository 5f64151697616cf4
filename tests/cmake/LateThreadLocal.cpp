// Loads a module with a thread-local variable after start-up and places the main thread's block of it 16 bytes
// into a page, the place a sanitizer's leak check at exit has been seen to misread, then ends normally.
// Exit status 0 once the block sits there; 2 if the module will not load; 3 if the block could not be placed.

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <dlfcn.h>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <module>\n", argv[0]);
        return 2;
    }
    void *module = dlopen(argv[1], RTLD_NOW);
    auto *touch = module ? reinterpret_cast<int (*)()>(dlsym(module, "vrkTouchThreadLocal")) : nullptr;
    if (!touch) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 2;
    }
    // The C library allocates the block with malloc at its first use. The sanitizer's allocator hands out
    // chunks of one size 32 bytes apart, so the walk stops one chunk before the page offset sought. The chunks
    // stay held, where the leak check finds them: a freed one would not be handed out again.
    static void *held[4096];
    for (void *&chunk : held) {
        chunk = std::malloc(sizeof(int));
        if ((reinterpret_cast<std::uintptr_t>(chunk) + 32) % 4096 == 16) {
            break;
        }
    }
    touch();
    void *block = nullptr;
    if (dlinfo(module, RTLD_DI_TLS_DATA, &block) != 0 || reinterpret_cast<std::uintptr_t>(block) % 4096 != 16) {
        std::fprintf(stderr, "the thread-local block is at %p\n", block);
        return 3;
    }
    return 0;
}
