#include "child_process.h"

#include <cstdio>
#include <sys/wait.h>
#include <unistd.h>

namespace tessamere::test {

ChildOutcome RunInChild(const std::function<int()> &body, unsigned seconds) {
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        alarm(seconds);
        int status = body();
        std::fflush(nullptr);
        _exit(status);
    }
    ChildOutcome outcome;
    int raw = 0;
    if (pid < 0 || waitpid(pid, &raw, 0) != pid) return outcome;
    outcome.exited = WIFEXITED(raw);
    outcome.status = outcome.exited ? WEXITSTATUS(raw) : WTERMSIG(raw);
    return outcome;
}

} // namespace tessamere::test
