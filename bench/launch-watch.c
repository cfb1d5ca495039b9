/* Watches a window's pixels for bench/launch-under-xvfb.sh: every few
 * milliseconds it reads the window and prints, in milliseconds since START_NS
 * (CLOCK_REALTIME), the first read with any pixel painted ("painted") and each
 * read in which a region's pixels changed ("changed"). It ends once the
 * region has stayed the same for SETTLE_MS, or after LIMIT_MS. Given a
 * folder, it keeps the whole window of each such read there as N.ppm.
 *
 *   launch-watch WINDOW START_NS X Y WIDTH HEIGHT SETTLE_MS LIMIT_MS [FOLDER]
 */
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static double since(long long start)
{
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return ((long long)now.tv_sec * 1000000000LL + now.tv_nsec - start) / 1e6;
}

static int ignoreErrors(Display* display, XErrorEvent* error)
{
    (void)display;
    (void)error;
    return 0;
}

static void keep(XImage* image, const char* folder, int number)
{
    char path[4096];
    snprintf(path, sizeof path, "%s/%d.ppm", folder, number);
    FILE* file = fopen(path, "wb");
    if (!file)
        return;
    fprintf(file, "P6\n%d %d\n255\n", image->width, image->height);
    for (int row = 0; row < image->height; ++row)
        for (int column = 0; column < image->width; ++column) {
            unsigned long pixel = XGetPixel(image, column, row);
            unsigned char rgb[3] = {(unsigned char)(pixel >> 16), (unsigned char)(pixel >> 8), (unsigned char)pixel};
            fwrite(rgb, 1, 3, file);
        }
    fclose(file);
}

int main(int argc, char** argv)
{
    if (argc != 9 && argc != 10) {
        fprintf(stderr, "usage: launch-watch WINDOW START_NS X Y WIDTH HEIGHT SETTLE_MS LIMIT_MS [FOLDER]\n");
        return 2;
    }
    Window window = (Window)strtoul(argv[1], NULL, 0);
    long long start = atoll(argv[2]);
    int x = atoi(argv[3]), y = atoi(argv[4]), width = atoi(argv[5]), height = atoi(argv[6]);
    double settle = atof(argv[7]), limit = atof(argv[8]);
    Display* display = XOpenDisplay(NULL);
    if (!display)
        return 1;
    XSetErrorHandler(ignoreErrors);
    const char* folder = argc == 10 ? argv[9] : NULL;
    int painted = 0, changes = 0;
    uint64_t last = 0;
    double lastChange = since(start);
    for (;;) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display, window, &attributes))
            return 1;
        double at = since(start);
        XImage* image = XGetImage(display, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
        if (image) {
            if (!painted) {
                for (int row = 0; row < image->height && !painted; ++row)
                    for (int column = 0; column < image->width && !painted; ++column)
                        painted = (XGetPixel(image, column, row) & 0xffffff) != 0;
                if (painted)
                    printf("painted %.0f\n", at);
            }
            /* FNV-1a over the region's pixels. */
            uint64_t hash = 1469598103934665603ULL;
            for (int row = y; row < y + height && row < image->height; ++row)
                for (int column = x; column < x + width && column < image->width; ++column) {
                    hash ^= XGetPixel(image, column, row) & 0xffffff;
                    hash *= 1099511628211ULL;
                }
            if (hash != last) {
                last = hash;
                lastChange = at;
                printf("changed %.0f\n", at);
                if (folder)
                    keep(image, folder, changes);
                ++changes;
            }
            XDestroyImage(image);
        }
        fflush(stdout);
        if (at - lastChange > settle || at > limit)
            break;
        struct timespec pause = {0, 5 * 1000000};
        nanosleep(&pause, NULL);
    }
    XCloseDisplay(display);
    return 0;
}
