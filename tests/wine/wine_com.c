// kvx-wine-com: the Linux side of a serial test run by a Windows test program under Wine. The
// Windows program starts it (Wine runs Linux programs given to CreateProcess), and it makes
// pseudo-terminals appear as COM ports of the Wine prefix ($WINEPREFIX/dosdevices/comN):
//
//   kvx-wine-com DIR sim PROGRAM ARGS...
//       runs PROGRAM ARGS (kvxrt-sim), whose first line of output names its pseudo-terminal, and
//       links that as a free COM port. The program's error output goes to DIR/stderr.
//   kvx-wine-com DIR pair
//       a null-modem cable: two pseudo-terminals whose far ends are joined here, each linked as a
//       COM port. The code under test opens the first, the test plays the controller on the
//       second. Both near ends stay open here too, so either side may close and reopen its port.
//       Bytes wait here until the other line takes them, up to kQueueLimit; beyond that a
//       writer is held back, as by a far end that does not read.
//
// It writes "COMa" (sim) or "COMa COMb" (pair) and a newline to DIR/ports once the ports can be
// opened, or the reason to DIR/error. It ends, removing its links, when DIR/stop appears, when
// the program ends, or when the process $KVX_WINE_OWNER_PID (the wrapper that runs the Windows
// program) has gone; then it writes the program's exit code (or -1) to DIR/done. DIR/pull
// cuts the pair's first port: its far end closes, as when a USB adapter is pulled, and
// DIR/pulled says it is done. DIR/deny makes the first port answer "access denied", as a COM
// port that another program holds does on Windows (its link then leads to a folder, which
// Windows programs cannot open as a file), and DIR/denied says it is in force. While
// DIR/hold exists the first port's output is stopped (a line held by flow control: what the
// code under test writes stays in the line's buffer); DIR/held says it is in force.
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

enum {
    kFirstCom = 40,
    kLastCom = 255,
    kMaxLinks = 2,
    kQueueLimit = 64 * 1024,
    kStaleLinkSec = 600
};

static const char* g_dir;
static char g_links[kMaxLinks][4096];
static char g_targets[kMaxLinks][4096];
static int g_linkCount;

static void path_in_dir(char* a_Out, size_t a_Size, const char* a_Name) {
    snprintf(a_Out, a_Size, "%s/%s", g_dir, a_Name);
}

static int dir_has(const char* a_Name) {
    char path[4096];
    path_in_dir(path, sizeof path, a_Name);
    return access(path, F_OK) == 0;
}

// Writes a_Text to DIR/a_Name whole: written beside it, then renamed.
static void put_file(const char* a_Name, const char* a_Format, ...) {
    char path[4096];
    char tmp[4200];
    path_in_dir(path, sizeof path, a_Name);
    snprintf(tmp, sizeof tmp, "%s.tmp", path);
    FILE* f = fopen(tmp, "w");
    if (!f) {
        return;
    }
    va_list args;
    va_start(args, a_Format);
    vfprintf(f, a_Format, args);
    va_end(args);
    fclose(f);
    rename(tmp, path);
}

// Removes this helper's links, those that still lead where it linked them.
static void remove_links(void) {
    for (int i = 0; i < g_linkCount; ++i) {
        char target[4096];
        if (g_links[i][0] == '\0') {
            continue;
        }
        const ssize_t n = readlink(g_links[i], target, sizeof target - 1);
        if (n >= 0) {
            target[n] = '\0';
            if (strcmp(target, g_targets[i]) == 0) {
                unlink(g_links[i]);
            }
        }
    }
    g_linkCount = 0;
}

// Links a_Device as the first free COM port of the prefix; its number, or -1.
static int link_com(const char* a_Device) {
    const char* prefix = getenv("WINEPREFIX");
    char folder[2048];
    if (prefix && *prefix) {
        snprintf(folder, sizeof folder, "%s/dosdevices", prefix);
    } else {
        snprintf(folder, sizeof folder, "%s/.wine/dosdevices",
                 getenv("HOME") ? getenv("HOME") : "");
    }
    for (int n = kFirstCom; n <= kLastCom; ++n) {
        char link[4096];
        snprintf(link, sizeof link, "%s/com%d", folder, n);
        // symlink() fails on a name that exists: two runs never take the same port.
        if (symlink(a_Device, link) == 0) {
            snprintf(g_links[g_linkCount], sizeof g_links[0], "%s", link);
            snprintf(g_targets[g_linkCount], sizeof g_targets[0], "%s", a_Device);
            ++g_linkCount;
            return n;
        }
        const int error = errno;
        struct stat target;
        struct stat self;
        if (error == EEXIST && stat(link, &target) != 0 && errno == ENOENT &&
            lstat(link, &self) == 0 && time(NULL) - self.st_mtime > kStaleLinkSec) {
            // Left by a run that was killed: its device is gone, and no test runs that long. (A
            // link whose simulator has just ended still belongs to its helper, which removes it.)
            unlink(link);
            --n;
            continue;
        }
        if (error != EEXIST) {
            put_file("error", "cannot link %s: %s\n", link, strerror(error));
            return -1;
        }
    }
    put_file("error", "no free COM port in %s\n", folder);
    return -1;
}

static int owner_gone(void) {
    const char* owner = getenv("KVX_WINE_OWNER_PID");
    if (!owner || !*owner) {
        return 0;
    }
    return kill((pid_t)atol(owner), 0) != 0 && errno == ESRCH;
}

static int should_end(void) {
    return dir_has("stop") || owner_gone();
}

// On DIR/deny, once: the first port's link leads to this helper's folder from then on.
static void deny_if_asked(int* a_Denied) {
    if (*a_Denied || g_linkCount == 0 || g_links[0][0] == '\0' || !dir_has("deny")) {
        return;
    }
    char tmp[4200];
    snprintf(tmp, sizeof tmp, "%s.deny", g_links[0]);
    unlink(tmp);
    if (symlink(g_dir, tmp) == 0 && rename(tmp, g_links[0]) == 0) {
        snprintf(g_targets[0], sizeof g_targets[0], "%s", g_dir);
        *a_Denied = 1;
        put_file("denied", "\n");
    }
}

static void make_raw(int a_Fd) {
    struct termios tio;
    if (tcgetattr(a_Fd, &tio) == 0) {
        cfmakeraw(&tio);
        tcsetattr(a_Fd, TCSANOW, &tio);
    }
}

static int run_sim(char** a_Argv) {
    int out[2];
    if (pipe(out) != 0) {
        put_file("error", "pipe: %s\n", strerror(errno));
        return -1;
    }
    char errPath[4096];
    path_in_dir(errPath, sizeof errPath, "stderr");
    const int errFd = open(errPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const pid_t pid = fork();
    if (pid < 0) {
        put_file("error", "fork: %s\n", strerror(errno));
        return -1;
    }
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        if (errFd >= 0) {
            dup2(errFd, STDERR_FILENO);
        }
        close(out[0]);
        close(out[1]);
        execv(a_Argv[0], a_Argv);
        fprintf(stderr, "cannot run %s: %s\n", a_Argv[0], strerror(errno));
        _exit(127);
    }
    close(out[1]);
    if (errFd >= 0) {
        close(errFd);
    }

    // The first line of its output is the device; the rest of its output is not needed.
    char line[4096];
    size_t used = 0;
    int linked = 0;
    int status = 0;
    int exited = 0;
    int outOpen = 1;
    int denied = 0;
    while (!should_end()) {
        deny_if_asked(&denied);
        if (waitpid(pid, &status, WNOHANG) == pid) {
            exited = 1;
            break;
        }
        struct pollfd pfd = {outOpen ? out[0] : -1, POLLIN, 0};
        if (poll(&pfd, 1, 20) <= 0 || !(pfd.revents & (POLLIN | POLLHUP))) {
            continue;
        }
        char* into = linked ? line : line + used;
        const size_t room = linked ? sizeof line : sizeof line - 1 - used;
        const ssize_t n = read(out[0], into, room);
        if (n <= 0) {
            outOpen = 0;
            continue;
        }
        if (linked) {
            continue;
        }
        used += (size_t)n;
        line[used] = '\0';
        char* end = strchr(line, '\n');
        if (end) {
            *end = '\0';
            const int com = link_com(line);
            if (com < 0) {
                break;
            }
            linked = 1;
            put_file("ports", "COM%d\n", com);
        }
    }
    remove_links();
    if (!exited) {
        kill(pid, SIGTERM);
        for (int i = 0; i < 300 && !exited; ++i) {
            exited = waitpid(pid, &status, WNOHANG) == pid;
            if (!exited) {
                usleep(10000);
            }
        }
        // Only a child not yet reaped: a reaped one's number may belong to another process.
        if (!exited) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
    }
    close(out[0]);
    if (!linked && !dir_has("error")) {
        put_file("error", "%s named no device\n", a_Argv[0]);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Bytes on their way from one master to the other: what one side sends is read at once and
// kept here until the other side's line takes it, up to kQueueLimit.
struct queue {
    char* data;
    size_t size;
    size_t used;
};

// Reads what a_From has into a_Queue, up to about kQueueLimit; 0 when a_From has hung up for
// good.
static int take_in(int a_From, struct queue* a_Queue) {
    while (a_Queue->used < kQueueLimit) {
        if (a_Queue->size - a_Queue->used < 4096) {
            const size_t size = a_Queue->size ? a_Queue->size * 2 : 65536;
            char* data = realloc(a_Queue->data, size);
            if (!data) {
                return 0;
            }
            a_Queue->data = data;
            a_Queue->size = size;
        }
        const ssize_t n =
            read(a_From, a_Queue->data + a_Queue->used, a_Queue->size - a_Queue->used);
        if (n > 0) {
            a_Queue->used += (size_t)n;
            continue;
        }
        return n < 0 && (errno == EAGAIN || errno == EINTR || errno == EIO);
    }
    return 1;
}

// Writes what a_To's line takes now.
static void give_out(int a_To, struct queue* a_Queue) {
    const ssize_t n = write(a_To, a_Queue->data, a_Queue->used);
    if (n > 0) {
        memmove(a_Queue->data, a_Queue->data + n, a_Queue->used - (size_t)n);
        a_Queue->used -= (size_t)n;
    }
}

static int run_pair(void) {
    int master[2];
    int slave[2];
    char names[2][256];
    int coms[2];
    for (int i = 0; i < 2; ++i) {
        if (openpty(&master[i], &slave[i], names[i], NULL, NULL) != 0) {
            put_file("error", "openpty: %s\n", strerror(errno));
            remove_links();
            return -1;
        }
        make_raw(master[i]);
        make_raw(slave[i]);
        fcntl(master[i], F_SETFL, fcntl(master[i], F_GETFL) | O_NONBLOCK);
        coms[i] = link_com(names[i]);
        if (coms[i] < 0) {
            remove_links();
            return -1;
        }
    }
    put_file("ports", "COM%d COM%d\n", coms[0], coms[1]);
    // toward[i]: bytes on their way to master[i].
    struct queue toward[2] = {{NULL, 0, 0}, {NULL, 0, 0}};
    int pulled = 0;
    int held = 0;
    int denied = 0;
    while (!should_end()) {
        deny_if_asked(&denied);
        const int hold = !pulled && dir_has("hold");
        if (hold != held && tcflow(slave[0], hold ? TCOOFF : TCOON) == 0) {
            held = hold;
            if (held) {
                put_file("held", "\n");
            } else {
                char path[4096];
                path_in_dir(path, sizeof path, "held");
                unlink(path);
            }
        }
        if (!pulled && dir_has("pull")) {
            // The far end of the first port goes: its user sees the line hang up.
            close(master[0]);
            close(slave[0]);
            unlink(g_links[0]);
            // The name is free for another helper now, maybe for the same device number.
            g_links[0][0] = '\0';
            pulled = 1;
            toward[0].used = 0;
            put_file("pulled", "\n");
        }
        struct pollfd pfd[2];
        for (int i = 0; i < 2; ++i) {
            pfd[i].fd = i == 0 && pulled ? -1 : master[i];
            const int room = toward[1 - i].used < kQueueLimit;
            pfd[i].events = (short)((room ? POLLIN : 0) | (toward[i].used ? POLLOUT : 0));
            pfd[i].revents = 0;
        }
        if (poll(pfd, 2, 20) <= 0) {
            continue;
        }
        for (int i = 0; i < 2; ++i) {
            if (pfd[i].revents & POLLIN) {
                struct queue* out = &toward[1 - i];
                if (!take_in(master[i], out)) {
                    goto end;
                }
                if (i == 1 && pulled) {
                    out->used = 0;
                }
            }
            if (pfd[i].revents & POLLOUT) {
                give_out(master[i], &toward[i]);
            }
            if (pfd[i].revents & (POLLHUP | POLLERR)) {
                // A near end is held here, so a hang-up passes; do not spin on it.
                usleep(2000);
            }
        }
    }
end:
    remove_links();
    free(toward[0].data);
    free(toward[1].data);
    return 0;
}

int main(int argc, char** argv) {
    if (argc < 3 || (strcmp(argv[2], "sim") == 0 && argc < 4)) {
        fprintf(stderr, "usage: kvx-wine-com DIR sim PROGRAM [ARGS...] | kvx-wine-com DIR pair\n");
        return 2;
    }
    g_dir = argv[1];
    signal(SIGPIPE, SIG_IGN);
    // Nothing of the Windows program's is needed here.
    for (int fd = 3; fd < 1024; ++fd) {
        close(fd);
    }
    const int code = strcmp(argv[2], "sim") == 0 ? run_sim(argv + 3) : run_pair();
    put_file("done", "%d\n", code);
    return 0;
}
