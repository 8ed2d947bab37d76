// Preloaded (LD_PRELOAD) into the Wine processes of the Windows end-to-end test, where a COM port
// of the Wine prefix leads to kvxrt-sim's pseudo-terminal. Wine tells a waiting program that
// characters came in (EV_RXCHAR) when the port's interrupt counters (TIOCGICOUNT) change, and it
// reads the modem lines (TIOCMGET); a pseudo-terminal has neither. On a pseudo-terminal this
// shim answers them: the receive counter moves on while bytes are waiting to be read, the modem
// lines read as a connected device's (CTS, DSR, DCD), and setting RTS or DTR succeeds. Every
// other call, and every other file, goes to the C library.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <linux/serial.h>
#include <stdarg.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

typedef int (*ioctl_fn)(int, unsigned long, ...);

static ioctl_fn real_ioctl(void) {
    static ioctl_fn real;
    if (!real) {
        real = (ioctl_fn)dlsym(RTLD_NEXT, "ioctl");
    }
    return real;
}

// The slave side of a Unix 98 pseudo-terminal (character device majors 136 to 143).
static int is_pseudo_terminal(int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) {
        return 0;
    }
    const unsigned int m = major(st.st_rdev);
    return m >= 136 && m <= 143;
}

static unsigned long g_rx_count;

int ioctl(int fd, unsigned long request, ...) {
    va_list args;
    va_start(args, request);
    void* arg = va_arg(args, void*);
    va_end(args);

    if ((request == TIOCGICOUNT || request == TIOCMGET || request == TIOCMSET ||
         request == TIOCMBIS || request == TIOCMBIC) &&
        is_pseudo_terminal(fd)) {
        if (request == TIOCGICOUNT) {
            struct serial_icounter_struct* counters = arg;
            int waiting = 0;
            if (real_ioctl()(fd, FIONREAD, &waiting) == 0 && waiting > 0) {
                __atomic_add_fetch(&g_rx_count, 1, __ATOMIC_RELAXED);
            }
            memset(counters, 0, sizeof *counters);
            counters->rx = (int)__atomic_load_n(&g_rx_count, __ATOMIC_RELAXED);
        } else if (request == TIOCMGET) {
            *(int*)arg = TIOCM_CTS | TIOCM_DSR | TIOCM_CAR | TIOCM_RTS | TIOCM_DTR;
        }
        return 0;
    }
    return real_ioctl()(fd, request, arg);
}
