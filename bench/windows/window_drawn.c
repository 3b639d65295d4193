// Watches for a window's first drawn picture, the same way for every program: finds the mapped window
// of a title and size, then samples its area every 100 ms until enough of it is opaque (a character is
// drawn on a transparent window), and prints "<CLOCK_MONOTONIC ms> found" when the window is there and
// "<CLOCK_MONOTONIC ms> drawn <opaque pixels>" at the first such sample, then ends.
//
//   window_drawn TITLE WIDTH HEIGHT [PICTURE]
//
// A window counts as drawn when at least 2 % and at most 90 % of its pixels have an alpha of 128 or
// more (a window filled by an opaque background is not a character). With PICTURE the drawn sample is
// written there as a binary PAM file (RGB_ALPHA), to look at what was seen.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static const long INTERVAL_MS = 100;
static const long LIMIT_MS = 120000;

static double monotonic_ms(void) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000.0 + now.tv_nsec / 1e6;
}

// Windows come and go while a program starts: a request about one that has gone is not an error here.
static int ignore_errors(Display* display, XErrorEvent* error) {
  (void)display;
  (void)error;
  return 0;
}

static Window find(Display* display, Window under, const char* title, int width, int height) {
  XWindowAttributes attributes;
  char* name = NULL;
  if (XGetWindowAttributes(display, under, &attributes) && attributes.map_state == IsViewable &&
      attributes.width == width && attributes.height == height && XFetchName(display, under, &name) && name) {
    int same = strcmp(name, title) == 0;
    XFree(name);
    if (same) return under;
  }
  Window root, parent, *children = NULL;
  unsigned int count = 0;
  if (!XQueryTree(display, under, &root, &parent, &children, &count)) return 0;
  Window found = 0;
  for (unsigned int i = 0; i < count && !found; i++) found = find(display, children[i], title, width, height);
  if (children) XFree(children);
  return found;
}

static void write_picture(const char* path, XImage* image) {
  FILE* out = fopen(path, "wbe");
  if (!out) return;
  fprintf(out, "P7\nWIDTH %d\nHEIGHT %d\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n", image->width, image->height);
  for (int y = 0; y < image->height; y++)
    for (int x = 0; x < image->width; x++) {
      unsigned long p = XGetPixel(image, x, y);
      unsigned char rgba[4] = {(p >> 16) & 255, (p >> 8) & 255, p & 255, image->depth == 32 ? (p >> 24) & 255 : 255};
      fwrite(rgba, 1, 4, out);
    }
  fclose(out);
}

// Opaque pixels of the sample, or -1 when the window cannot be read.
static long opaque_pixels(Display* display, Window window, int width, int height, const char* picture) {
  XImage* image = XGetImage(display, window, 0, 0, (unsigned)width, (unsigned)height, AllPlanes, ZPixmap);
  if (!image) return -1;
  long opaque = 0;
  if (image->depth == 32) {
    for (int y = 0; y < height; y++)
      for (int x = 0; x < width; x++) opaque += (XGetPixel(image, x, y) >> 24) >= 128;
  }
  long area = (long)width * height;
  if (picture && opaque * 50 >= area && opaque * 10 <= area * 9) write_picture(picture, image);
  XDestroyImage(image);
  return opaque;
}

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) {
    fprintf(stderr, "usage: window_drawn TITLE WIDTH HEIGHT [PICTURE]\n");
    return 2;
  }
  const char* title = argv[1];
  int width = atoi(argv[2]);
  int height = atoi(argv[3]);
  const char* picture = argc == 5 ? argv[4] : NULL;
  Display* display = XOpenDisplay(NULL);
  if (!display) {
    fprintf(stderr, "window_drawn: no display\n");
    return 1;
  }
  XSetErrorHandler(ignore_errors);
  long area = (long)width * height;
  Window window = 0;
  double began = monotonic_ms();
  for (double next = began; monotonic_ms() - began < LIMIT_MS; next += INTERVAL_MS) {
    if (!window && (window = find(display, DefaultRootWindow(display), title, width, height))) {
      printf("%.3f found\n", monotonic_ms());
      fflush(stdout);
    }
    if (window) {
      long opaque = opaque_pixels(display, window, width, height, picture);
      if (opaque < 0) window = 0;
      if (opaque * 50 >= area && opaque * 10 <= area * 9) {
        printf("%.3f drawn %ld\n", monotonic_ms(), opaque);
        fflush(stdout);
        XCloseDisplay(display);
        return 0;
      }
    }
    double wait = next + INTERVAL_MS - monotonic_ms();
    if (wait > 0) {
      struct timespec pause = {(time_t)(wait / 1000), (long)((wait - (long)(wait / 1000) * 1000) * 1e6)};
      nanosleep(&pause, NULL);
    }
  }
  fprintf(stderr, "window_drawn: nothing drawn in \"%s\" within %ld s\n", title, LIMIT_MS / 1000);
  XCloseDisplay(display);
  return 1;
}
