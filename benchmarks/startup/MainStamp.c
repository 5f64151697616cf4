/* Loaded into the measured program with LD_PRELOAD: writes the moment its main() begins (CLOCK_MONOTONIC, in
 * nanoseconds) to the file named by VRK_MAIN_STAMP_FILE, so the start-up benchmark can tell loading the program and
 * its libraries apart from what the program itself does. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

typedef int (*MainFunction)(int, char **, char **);
typedef int (*StartFunction)(
    MainFunction, int, char **, void (*)(void), void (*)(void), void (*)(void), void *);

static MainFunction programMain;

static int stampedMain(int argc, char **argv, char **envp)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    const char *path = getenv("VRK_MAIN_STAMP_FILE");
    FILE *file = path ? fopen(path, "w") : NULL;
    if (file) {
        fprintf(file, "%lld\n", (long long)now.tv_sec * 1000000000LL + (long long)now.tv_nsec);
        fclose(file);
    }
    return programMain(argc, argv, envp);
}

int __libc_start_main(MainFunction main, int argc, char **argv, void (*init)(void), void (*fini)(void),
    void (*rtldFini)(void), void *stackEnd)
{
    StartFunction start = (StartFunction)dlsym(RTLD_NEXT, "__libc_start_main");
    programMain = main;
    return start(stampedMain, argc, argv, init, fini, rtldFini, stackEnd);
}
