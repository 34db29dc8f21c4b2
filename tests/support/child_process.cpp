/*
 * Runs a body in a forked child and turns the raw wait status into an outcome. The piped and
 * unprivileged variants only wrap the body and leave forking, time limit and waiting to
 * RunInChild. When fork or wait fails, the outcome keeps its defaults: not exited, status -1.
 */
#include "child_process.h"

#include "host_library.h"

#include <cstdio>
#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tessamere::test {

ChildOutcome RunInChild(const std::function<int()> &body, unsigned seconds) {
    // Output still buffered here would be copied into the child and written twice.
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        alarm(seconds);
        int status = body();
        std::fflush(nullptr);
        // _exit skips the exit handlers inherited from the test process and flushes nothing, hence
        // the flush before it.
        _exit(status);
    }
    ChildOutcome outcome;
    int raw = 0;
    if (pid < 0 || waitpid(pid, &raw, 0) != pid) return outcome;
    outcome.exited = WIFEXITED(raw);
    outcome.status = outcome.exited ? WEXITSTATUS(raw) : WTERMSIG(raw);
    return outcome;
}

std::string PipedOutput(const std::function<int()> &body) {
    int ends[2];
    if (pipe(ends) != 0) return "pipe failed";
    ChildOutcome outcome = RunInChild([&] {
        close(ends[0]);
        dup2(ends[1], 1);
        close(ends[1]);
        return body();
    });
    // read reports the end only once no write end is open, the parent's included.
    close(ends[1]);
    std::string text;
    char chunk[256];
    for (ssize_t got; (got = read(ends[0], chunk, sizeof chunk)) > 0;)
        text.append(chunk, static_cast<std::size_t>(got));
    close(ends[0]);
    if (!outcome.exited) return "child died: " + std::to_string(outcome.status);
    return outcome.status == 0 ? text
                               : text + " (exit status " + std::to_string(outcome.status) + ")";
}

ChildOutcome RunUnprivileged(const std::function<int()> &body, unsigned seconds) {
    Library();
    return RunInChild(
        [&] {
            if (geteuid() == 0) {
                const passwd *nobody = getpwnam("nobody");
                // Groups go first: after setuid the process no longer has the right to change
                // them.
                if (!nobody || setgroups(0, nullptr) != 0 || setgid(nobody->pw_gid) != 0 ||
                    setuid(nobody->pw_uid) != 0)
                    return 126;
            }
            return body();
        },
        seconds);
}

} // namespace tessamere::test
