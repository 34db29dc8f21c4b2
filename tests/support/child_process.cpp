#include "child_process.h"

#include "host_library.h"

#include <cstdio>
#include <grp.h>
#include <pwd.h>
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

ChildOutcome RunUnprivileged(const std::function<int()> &body, unsigned seconds) {
    Library();
    return RunInChild(
        [&] {
            if (geteuid() == 0) {
                const passwd *nobody = getpwnam("nobody");
                if (!nobody || setgroups(0, nullptr) != 0 || setgid(nobody->pw_gid) != 0 ||
                    setuid(nobody->pw_uid) != 0)
                    return 126;
            }
            return body();
        },
        seconds);
}

} // namespace tessamere::test
