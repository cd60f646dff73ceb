/* Starts CGI programs the way a small web server does (fork, exec, output to /dev/null, no
 * shell) and reports, per program, the median wall and CPU time of one request and the peak
 * resident memory of the largest. The programs take turns, in an order that rotates each
 * round, so that all of them see the same machine state.
 *
 *   bench_cgi_harness ROUNDS [-e NAME=VALUE]... -- PROGRAM PATH_INFO QUERY [PROGRAM ...]
 *
 * Prints one line per program: "<index> wall_us=<median> cpu_us=<median> maxrss_kib=<max>".
 * Exits 1 when a program did not exit with status 0.
 *
 * A child's peak memory starts at its parent's resident size (the kernel carries the
 * high-water mark over fork and exec): this program stays small and is linked statically
 * where the toolchain allows, so the floor it adds is low and the same for every program. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#define MAX_ENV 64
#define MAX_CASES 16

struct bench_case {
    const char *program;
    char *env[MAX_ENV + 4];
    double *wall_us, *cpu_us;
    long maxrss_kib;
};

static double now_us(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec * 1e6 + (double)ts.tv_nsec / 1e3;
}

static int by_value(const void *a, const void *b)
{
    double x = *(const double *)a, y = *(const double *)b;
    return x < y ? -1 : x > y;
}

static double median(double *v, int n)
{
    qsort(v, (size_t)n, sizeof *v, by_value);
    return n ? v[n / 2] : 0;
}

static char *env_entry(const char *name, const char *value)
{
    size_t n = strlen(name) + strlen(value) + 2;
    char *s = malloc(n);
    if (s)
        snprintf(s, n, "%s=%s", name, value);
    return s;
}

/* One request: returns 0 when the program exited with status 0. */
static int run_once(struct bench_case *c, int devnull, int slot)
{
    struct rusage ru;
    int status = 0;
    double t0 = now_us();
    pid_t pid = fork();
    if (pid == 0) {
        dup2(devnull, 0);
        dup2(devnull, 1);
        dup2(devnull, 2);
        char *argv[] = {(char *)c->program, NULL};
        execve(c->program, argv, c->env);
        _exit(127);
    }
    if (pid < 0 || wait4(pid, &status, 0, &ru) != pid)
        return -1;
    double t1 = now_us();
    if (slot >= 0) {
        c->wall_us[slot] = t1 - t0;
        c->cpu_us[slot] = (double)(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1e6 +
                          (double)(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec);
        if (ru.ru_maxrss > c->maxrss_kib)
            c->maxrss_kib = ru.ru_maxrss;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : -1;
}

int main(int argc, char **argv)
{
    if (argc < 2)
        return 2;
    int rounds = atoi(argv[1]);
    if (rounds < 1)
        rounds = 1;
    const char *common[MAX_ENV];
    int ncommon = 0, i = 2;
    for (; i < argc && strcmp(argv[i], "--") != 0; i++) {
        if (strcmp(argv[i], "-e") == 0 && i + 1 < argc && ncommon < MAX_ENV - 4)
            common[ncommon++] = argv[++i];
        else
            return 2;
    }
    if (i >= argc || (argc - i - 1) % 3 != 0 || (argc - i - 1) / 3 > MAX_CASES)
        return 2;
    int ncases = (argc - i - 1) / 3;
    struct bench_case cases[MAX_CASES];
    memset(cases, 0, sizeof cases);
    for (int k = 0; k < ncases; k++) {
        struct bench_case *c = &cases[k];
        c->program = argv[i + 1 + 3 * k];
        int e = 0;
        for (int j = 0; j < ncommon; j++)
            c->env[e++] = (char *)common[j];
        c->env[e++] = env_entry("PATH_INFO", argv[i + 2 + 3 * k]);
        c->env[e++] = env_entry("QUERY_STRING", argv[i + 3 + 3 * k]);
        c->env[e] = NULL;
        c->wall_us = calloc((size_t)rounds, sizeof(double));
        c->cpu_us = calloc((size_t)rounds, sizeof(double));
        if (!c->wall_us || !c->cpu_us || !c->env[e - 1] || !c->env[e - 2])
            return 1;
    }
    int devnull = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (devnull < 0)
        return 1;

    const int warmup = 5;
    int failed = 0;
    for (int r = -warmup; r < rounds; r++) {
        for (int k = 0; k < ncases; k++) {
            int at = (k + (r < 0 ? 0 : r)) % ncases;
            if (run_once(&cases[at], devnull, r) != 0)
                failed = 1;
        }
    }
    for (int k = 0; k < ncases; k++)
        printf("%d wall_us=%.1f cpu_us=%.1f maxrss_kib=%ld\n", k, median(cases[k].wall_us, rounds),
               median(cases[k].cpu_us, rounds), cases[k].maxrss_kib);
    return failed;
}
