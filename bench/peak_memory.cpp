/*
 * Measures one call by running the helper program in a process of its own and reading back the
 * number it prints. The subject's name becomes the helper's mode argument, a pipe carries its
 * standard output, and its exit status decides whether that number counts.
 */
#include "peak_memory.h"

#include <cstdio>
#include <cstdlib>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace bench {

const char *SubjectName(Subject subject) {
    switch (subject) {
    case Subject::Floor:
        return "floor";
    case Subject::ReadItem:
        return "ReadIniItemData";
    case Subject::ReadItems:
        return "ReadIniData";
    case Subject::WriteItem:
        return "WriteIniItemData";
    case Subject::WriteItems:
        return "WriteIniData";
    }
    return "?";
}

long PeakGrowthKib(Subject subject, const std::string &path) {
    int ends[2];
    if (pipe(ends) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, ends[0]);
    posix_spawn_file_actions_addclose(&actions, ends[1]);
    std::string helper = TESSAMERE_PEAK_CALL_PATH;
    std::string mode = SubjectName(subject);
    char *argv[] = {helper.data(), mode.data(), const_cast<char *>(path.c_str()), nullptr};
    pid_t child;
    int failed = posix_spawn(&child, helper.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // While this end stays open here, a child that dies without printing leaves the read below
    // waiting forever instead of meeting end of file.
    close(ends[1]);
    long kib = -1;
    if (failed == 0) {
        char text[64] = {};
        // The last byte stays zero, so atol gets a terminated string.
        ssize_t got = read(ends[0], text, sizeof text - 1);
        int status = 0;
        waitpid(child, &status, 0);
        if (got > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0) kib = std::atol(text);
    }
    close(ends[0]);
    return kib;
}

} // namespace bench
