/* Watches what an X screen shows, for the benchmarks that time a window by its pixels.
 *
 * usage: screen_probe [--interval MS] [--noise PIXELS] [--keep FRAMES] [--base FILE] [--final FILE]
 *
 * Reads the whole screen of $DISPLAY over and over (shared memory where the server offers it).
 * The base is the screen before what is timed: the first read (an empty screen before a launch,
 * the window before an import), or the binary PPM of --base (the window of the same program
 * started without a file). Prints, flushed, one line each:
 *   ready NS              after the first read: what is timed may start now
 *   change NS PIXELS      a read that differs from the one before in more than --noise pixels
 *   moved NS              a line "move X Y" came on standard input and the pointer was put there
 *                         (the server sends the motion to the window beneath)
 * until a line "stop [X,Y,W,H]..." (or the end) on standard input. The last read is then the
 * final state, and every changed read is held against it: of the pixels where the final state
 * differs from the base, the share that already shows its final value. Then, for each changed
 * read in order:
 *   frame NS SHARE [RECT_SHARE...]   the share over the screen and over each rectangle of "stop"
 *   end
 * NS is CLOCK_REALTIME in nanoseconds, comparable with `date +%s%N`. A share of 1 means the read
 * already showed everything that the final state shows; a rectangle where nothing changed has 1.
 * Changed reads are held run-length coded, the --keep (default 4000) first of them. --final
 * writes the final state to FILE as a binary PPM: to see what was timed, and a base for later.
 */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <poll.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <time.h>
#include <unistd.h>

typedef struct {
  int x, y, w, h;
} Rect;

typedef struct {
  uint32_t count, value;
} Run;

typedef struct {
  long long at;
  Run* runs;
  size_t n;
} Frame;

static long long now_ns(void) {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return (long long)ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

static void sleep_ms(int ms) {
  struct timespec ts = {ms / 1000, (long)(ms % 1000) * 1000000L};
  nanosleep(&ts, NULL);
}

/* The screen as packed 0xRRGGBB values, one a pixel, row after row. */
typedef struct {
  Display* dpy;
  Window root;
  int w, h;
  XImage* image;
  XShmSegmentInfo shm;
  int use_shm;
} Screen_;

static int screen_open(Screen_* s) {
  s->dpy = XOpenDisplay(NULL);
  if (!s->dpy) return 0;
  int scr = DefaultScreen(s->dpy);
  s->root = RootWindow(s->dpy, scr);
  s->w = DisplayWidth(s->dpy, scr);
  s->h = DisplayHeight(s->dpy, scr);
  s->use_shm = XShmQueryExtension(s->dpy);
  if (s->use_shm) {
    s->image = XShmCreateImage(s->dpy, DefaultVisual(s->dpy, scr), (unsigned)DefaultDepth(s->dpy, scr), ZPixmap, NULL,
                               &s->shm, (unsigned)s->w, (unsigned)s->h);
    s->shm.shmid = shmget(IPC_PRIVATE, (size_t)s->image->bytes_per_line * (size_t)s->h, IPC_CREAT | 0600);
    s->shm.shmaddr = s->image->data = shmat(s->shm.shmid, NULL, 0);
    s->shm.readOnly = False;
    XShmAttach(s->dpy, &s->shm);
    XSync(s->dpy, False);
    shmctl(s->shm.shmid, IPC_RMID, NULL); /* gone with the last detach, whatever ends us */
  }
  return 1;
}

static int screen_read(Screen_* s, uint32_t* out) {
  XImage* img = s->image;
  if (s->use_shm) {
    if (!XShmGetImage(s->dpy, s->root, img, 0, 0, AllPlanes)) return 0;
  } else {
    img = XGetImage(s->dpy, s->root, 0, 0, (unsigned)s->w, (unsigned)s->h, AllPlanes, ZPixmap);
    if (!img) return 0;
  }
  for (int y = 0; y < s->h; ++y) {
    const char* row = img->data + (size_t)y * (size_t)img->bytes_per_line;
    uint32_t* dst = out + (size_t)y * (size_t)s->w;
    if (img->bits_per_pixel == 32) {
      memcpy(dst, row, (size_t)s->w * 4);
      for (int x = 0; x < s->w; ++x) dst[x] &= 0xFFFFFFu;
    } else {
      for (int x = 0; x < s->w; ++x) dst[x] = (uint32_t)XGetPixel(img, x, y) & 0xFFFFFFu;
    }
  }
  if (!s->use_shm) XDestroyImage(img);
  return 1;
}

static Run* encode(const uint32_t* px, size_t n, size_t* runs_out) {
  size_t cap = 1024, k = 0;
  Run* runs = malloc(cap * sizeof *runs);
  for (size_t i = 0; i < n;) {
    size_t j = i + 1;
    while (j < n && px[j] == px[i] && j - i < UINT32_MAX) ++j;
    if (k == cap) runs = realloc(runs, (cap *= 2) * sizeof *runs);
    runs[k].count = (uint32_t)(j - i);
    runs[k].value = px[i];
    ++k;
    i = j;
  }
  *runs_out = k;
  return realloc(runs, (k ? k : 1) * sizeof *runs);
}

/* True once "stop" (with its rectangles, into subs) or the end came on standard input; a
 * "move" is carried out on the way. */
static int stop_asked(Display* dpy, Window root, Rect* subs, int* nsubs, int max) {
  struct pollfd p = {0, POLLIN, 0};
  if (poll(&p, 1, 0) <= 0) return 0;
  char line[1024];
  if (!fgets(line, sizeof line, stdin)) return 1;
  int x = 0, y = 0;
  if (sscanf(line, "move %d %d", &x, &y) == 2) {
    XWarpPointer(dpy, None, root, 0, 0, 0, 0, x, y);
    XFlush(dpy);
    printf("moved %lld\n", now_ns());
    fflush(stdout);
    return 0;
  }
  if (strncmp(line, "stop", 4) != 0) return 0;
  const char* at = line + 4;
  int used = 0;
  while (*nsubs < max) {
    Rect* r = &subs[*nsubs];
    if (sscanf(at, " %d,%d,%d,%d%n", &r->x, &r->y, &r->w, &r->h, &used) != 4) break;
    ++*nsubs;
    at += used;
  }
  return 1;
}

/* A binary PPM of the screen's size as packed values; 0 when it is not one. */
static int read_ppm(const char* path, uint32_t* out, int w, int h) {
  FILE* in = fopen(path, "rb");
  if (!in) return 0;
  int fw = 0, fh = 0, maxval = 0;
  int ok = fscanf(in, "P6 %d %d %d", &fw, &fh, &maxval) == 3 && fgetc(in) != EOF && fw == w && fh == h && maxval == 255;
  for (size_t i = 0; ok && i < (size_t)w * (size_t)h; ++i) {
    unsigned char rgb[3];
    ok = fread(rgb, 1, 3, in) == 3;
    out[i] = (uint32_t)rgb[0] << 16 | (uint32_t)rgb[1] << 8 | rgb[2];
  }
  fclose(in);
  return ok;
}

int main(int argc, char** argv) {
  int interval = 10, noise = 16;
  size_t keep = 4000;
  const char* final_file = NULL;
  const char* base_file = NULL;
  Rect subs[16];
  int nsubs = 0;
  for (int i = 1; i < argc; ++i) {
    if (!strcmp(argv[i], "--interval") && i + 1 < argc) {
      interval = atoi(argv[++i]);
    } else if (!strcmp(argv[i], "--noise") && i + 1 < argc) {
      noise = atoi(argv[++i]);
    } else if (!strcmp(argv[i], "--keep") && i + 1 < argc) {
      keep = (size_t)atol(argv[++i]);
    } else if (!strcmp(argv[i], "--final") && i + 1 < argc) {
      final_file = argv[++i];
    } else if (!strcmp(argv[i], "--base") && i + 1 < argc) {
      base_file = argv[++i];
    } else {
      fprintf(stderr, "usage: screen_probe [--interval MS] [--noise PIXELS] [--keep FRAMES] [--base FILE] [--final FILE]\n");
      return 2;
    }
  }
  /* Unbuffered, so that poll() on the descriptor sees every line that stdio has not taken yet. */
  setvbuf(stdin, NULL, _IONBF, 0);
  Screen_ s;
  if (!screen_open(&s)) {
    fprintf(stderr, "screen_probe: cannot open the display\n");
    return 1;
  }
  const size_t n = (size_t)s.w * (size_t)s.h;
  uint32_t* base = malloc(n * 4);
  uint32_t* last = malloc(n * 4);
  uint32_t* cur = malloc(n * 4);
  if (!screen_read(&s, last)) return 1;
  if (!base_file) {
    memcpy(base, last, n * 4);
  } else if (!read_ppm(base_file, base, s.w, s.h)) {
    fprintf(stderr, "screen_probe: %s is not a PPM of the screen's size\n", base_file);
    return 1;
  }
  printf("ready %lld\n", now_ns());
  fflush(stdout);

  Frame* frames = calloc(keep ? keep : 1, sizeof *frames);
  size_t nframes = 0;
  while (!stop_asked(s.dpy, s.root, subs, &nsubs, 16)) {
    sleep_ms(interval);
    const long long at = now_ns();
    if (!screen_read(&s, cur)) break;
    if (memcmp(cur, last, n * 4) == 0) continue;
    long changed = 0;
    for (size_t i = 0; i < n; ++i) changed += cur[i] != last[i];
    uint32_t* t = last;
    last = cur;
    cur = t;
    if (changed <= noise) continue;
    printf("change %lld %ld\n", at, changed);
    fflush(stdout);
    if (nframes < keep) {
      frames[nframes].at = at;
      frames[nframes].runs = encode(last, n, &frames[nframes].n);
      ++nframes;
    }
  }

  /* `last` is the final state; the mask is where it differs from the base. */
  if (final_file) {
    FILE* out = fopen(final_file, "wb");
    if (out) {
      fprintf(out, "P6\n%d %d\n255\n", s.w, s.h);
      for (size_t i = 0; i < n; ++i) {
        const unsigned char rgb[3] = {(unsigned char)(last[i] >> 16), (unsigned char)(last[i] >> 8), (unsigned char)last[i]};
        fwrite(rgb, 1, 3, out);
      }
      fclose(out);
    }
  }
  const int nrects = nsubs + 1;
  long* total = calloc((size_t)nrects, sizeof *total);
  long* hit = calloc((size_t)nrects, sizeof *hit);
  Rect whole = {0, 0, s.w, s.h};
  for (int r = 0; r < nrects; ++r) {
    const Rect q = r == 0 ? whole : subs[r - 1];
    for (int y = q.y; y < q.y + q.h && y < s.h; ++y)
      for (int x = q.x; x < q.x + q.w && x < s.w; ++x) total[r] += base[(size_t)y * s.w + x] != last[(size_t)y * s.w + x];
  }
  for (size_t f = 0; f < nframes; ++f) {
    memset(hit, 0, (size_t)nrects * sizeof *hit);
    size_t i = 0;
    for (size_t k = 0; k < frames[f].n; ++k) {
      const uint32_t v = frames[f].runs[k].value;
      for (uint32_t c = 0; c < frames[f].runs[k].count; ++c, ++i) {
        if (base[i] == last[i] || last[i] != v) continue;
        const int x = (int)(i % (size_t)s.w), y = (int)(i / (size_t)s.w);
        ++hit[0];
        for (int r = 1; r < nrects; ++r) {
          const Rect q = subs[r - 1];
          if (x >= q.x && x < q.x + q.w && y >= q.y && y < q.y + q.h) ++hit[r];
        }
      }
    }
    printf("frame %lld", frames[f].at);
    for (int r = 0; r < nrects; ++r) printf(" %.5f", total[r] ? (double)hit[r] / (double)total[r] : 1.0);
    printf("\n");
    free(frames[f].runs);
  }
  printf("end\n");
  fflush(stdout);
  if (s.use_shm) {
    XShmDetach(s.dpy, &s.shm);
    shmdt(s.shm.shmaddr);
  }
  XCloseDisplay(s.dpy);
  return 0;
}
