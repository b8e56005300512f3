/* Runs a command N times as a whole process (spawn + wait, output to /dev/null)
 * and prints the mean wall time per run in microseconds, the mean user+system
 * CPU time, and the largest peak resident set size of any run in KiB.
 * Usage: proc_time N program [args...] */
#define _GNU_SOURCE
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

static double now_us(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1e6 + ts.tv_nsec / 1e3;
}

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: %s N program [args...]\n", argv[0]);
    return 2;
  }
  int n = atoi(argv[1]);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  double total = 0, cpu = 0;
  long max_rss = 0;
  for (int i = 0; i < n; i++) {
    pid_t pid;
    double t0 = now_us();
    if (posix_spawnp(&pid, argv[2], &fa, NULL, argv + 2, environ) != 0) {
      perror("spawn");
      return 1;
    }
    int status;
    struct rusage ru;
    if (wait4(pid, &status, 0, &ru) < 0) {
      perror("wait");
      return 1;
    }
    total += now_us() - t0;
    cpu += ru.ru_utime.tv_sec * 1e6 + ru.ru_utime.tv_usec + ru.ru_stime.tv_sec * 1e6 +
           ru.ru_stime.tv_usec;
    if (ru.ru_maxrss > max_rss) max_rss = ru.ru_maxrss;
  }
  printf("%.1f %.1f %ld\n", total / n, cpu / n, max_rss);
  return 0;
}
