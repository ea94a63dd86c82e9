// kesto-bench-spawn DIR KEYS N ENV1..ENVN PROGRAM ARGS...
//
// Runs PROGRAM in DIR with exactly the N environment entries, KEYS on its standard input and
// its output thrown away, and prints "wall-ms cpu-ms peak-KB status". Kept small and apart
// from the benchmarks: a process's peak memory includes what its parent held at the fork.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  if (argc < 5) return 2;
  const char* dir = argv[1];
  const char* keys = argv[2];
  const int env_count = std::atoi(argv[3]);
  if (argc < 5 + env_count) return 2;
  char** env = new char*[env_count + 1];
  for (int i = 0; i < env_count; ++i) env[i] = argv[4 + i];
  env[env_count] = nullptr;
  char** args = argv + 4 + env_count;
  int in[2];
  if (pipe(in) != 0) return 1;
  timespec start, end;
  clock_gettime(CLOCK_MONOTONIC, &start);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    close(in[0]);
    close(in[1]);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    if (chdir(dir) != 0) _exit(126);
    execve(args[0], args, env);
    _exit(127);
  }
  close(in[0]);
  (void)!write(in[1], keys, std::strlen(keys));
  close(in[1]);
  int status = 0;
  rusage ru = {};
  wait4(pid, &status, 0, &ru);
  clock_gettime(CLOCK_MONOTONIC, &end);
  const double wall = (end.tv_sec - start.tv_sec) * 1e3 + (end.tv_nsec - start.tv_nsec) / 1e6;
  const double cpu = (ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1e3 +
                     (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e3;
  std::printf("%.6f %.6f %ld %d\n", wall, cpu, ru.ru_maxrss,
              WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status));
  return 0;
}
