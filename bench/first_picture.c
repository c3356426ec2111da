// Preloaded into a player by bench/startup-memory: at the first present it
// writes the process's CPU time so far (user + system seconds) and its peak
// resident memory to $FX_FIRST_PICTURE_OUT, and ends the process.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

static void FirstPicture(void) {
  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  const double cpu = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec * 1e-6 + usage.ru_stime.tv_sec +
                     usage.ru_stime.tv_usec * 1e-6;
  const char* path = getenv("FX_FIRST_PICTURE_OUT");
  FILE* out = path ? fopen(path, "w") : stderr;
  if (out) {
    fprintf(out, "%.3f %.1f\n", cpu, usage.ru_maxrss / 1024.0);
    if (out != stderr) fclose(out);
  }
  _exit(0);
}

// SDL2's window layer presents through this, the players' own X11 layer
// through GLX's (which it looks up in the global scope, where this one comes first).
void SDL_GL_SwapWindow(void* window) {
  (void)window;
  FirstPicture();
}

void glXSwapBuffers(void* display, unsigned long drawable) {
  (void)display;
  (void)drawable;
  FirstPicture();
}
