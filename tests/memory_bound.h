#pragma once
// A reading whose memory is bounded, checked in a child process: the child
// may take at most a given number of megabytes of address space beyond what
// it holds when it starts, and an allocation past them fails there, not in
// the test's own process.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>

namespace memory_bound {

// Whether `work` runs to its end within `megabytes` more and answers true
// (an exception, a failed allocation included, answers false).
inline bool within(long megabytes, const std::function<bool()>& work) {
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        long pages = 0;
        std::ifstream("/proc/self/statm") >> pages;
        const rlim_t limit = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) +
                             (static_cast<rlim_t>(megabytes) << 20);
        const rlimit bound{limit, limit};
        ::setrlimit(RLIMIT_AS, &bound);
        bool done = false;
        try {
            done = work();
        } catch (...) {
            done = false;
        }
        std::fflush(nullptr);
        ::_exit(done ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace memory_bound
