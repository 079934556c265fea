/* Runs one program and reports what it cost, for the benchmark.
 *
 *     spawn RESULT_FILE PROGRAM [ARG...]
 *
 * Writes "wall_ns user_us system_us maxrss_kib" to RESULT_FILE and exits with
 * the program's exit status (128 + signal number when a signal ended it).
 *
 * The benchmark measures through this small process rather than from Python
 * because Linux carries the parent's peak RSS over into a child's ru_maxrss
 * across fork and exec: spawned from a Python process every program would
 * show at least Python's peak. Forked from here, it shows its own. */
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static long long now_ns(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

static long long usec(struct timeval t) {
  return (long long)t.tv_sec * 1000000LL + t.tv_usec;
}

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: spawn RESULT_FILE PROGRAM [ARG...]\n");
    return 2;
  }
  long long start = now_ns();
  pid_t pid = fork();
  if (pid < 0) {
    perror("spawn: fork");
    return 2;
  }
  if (pid == 0) {
    execvp(argv[2], argv + 2);
    perror("spawn: exec");
    _exit(127);
  }
  int status = 0;
  struct rusage ru;
  if (wait4(pid, &status, 0, &ru) < 0) {
    perror("spawn: wait4");
    return 2;
  }
  long long wall = now_ns() - start;
  FILE* out = fopen(argv[1], "w");
  if (out == NULL) {
    perror("spawn: result file");
    return 2;
  }
  fprintf(out, "%lld %lld %lld %ld\n", wall, usec(ru.ru_utime), usec(ru.ru_stime), ru.ru_maxrss);
  if (fclose(out) != 0) {
    perror("spawn: result file");
    return 2;
  }
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}
