// Runs a command and writes "wall cpu peak-kB" for it and everything it
// starts to the file named first: pallendo-measure-run FILE COMMAND [ARG...].
//
// GNU time counts the command and the children it waits for; a helper process
// that is left running, or that the command leaves to be adopted, falls out of
// that count. Here every process the command starts, at any depth, is counted
// with all its threads: this program takes in the orphans (it is a subreaper)
// and waits for the last of them. Wall time runs until that last one ends, CPU
// is user + system time added up over them all, and peak memory is the largest
// peak resident set among them. Exits with the command's own status.
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>

namespace {

double Seconds(const timeval& time)
{
    return double(time.tv_sec) + time.tv_usec / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: pallendo-measure-run FILE COMMAND [ARG...]\n");
        return 2;
    }
    if (prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) {
        std::perror("pallendo-measure-run: subreaper");
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    const pid_t command = fork();
    if (command < 0) {
        std::perror("pallendo-measure-run: fork");
        return 2;
    }
    if (command == 0) {
        execvp(argv[2], argv + 2);
        std::perror(argv[2]);
        _exit(127);
    }
    int result = 0;
    double cpu = 0.0;
    long peak = 0;
    for (;;) {
        int status = 0;
        rusage usage{};
        const pid_t ended = wait4(-1, &status, 0, &usage);
        if (ended < 0) {
            if (errno == EINTR)
                continue;
            break; // ECHILD: nothing is left
        }
        cpu += Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
        peak = std::max(peak, usage.ru_maxrss);
        if (ended == command)
            result = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
    std::FILE* out = std::fopen(argv[1], "w");
    if (!out) {
        std::perror(argv[1]);
        return 2;
    }
    std::fprintf(out, "%.4f %.4f %ld\n", wall.count(), cpu, peak);
    std::fclose(out);
    return result;
}
