/*
 * Runs a check without root's rights, in a forked child that drops to nobody, only when the
 * process runs as root.
 */
#include "support/ordinaryuser.h"

#include <sys/wait.h>
#include <unistd.h>

namespace testing_support {

int asOrdinaryUser(const std::function<int()>& check)
{
    if (geteuid() != 0)
        return check();
    const pid_t child = fork();
    if (child < 0)
        return 98;
    if (child == 0) {
        // Group first: once the user id is dropped, changing the group is no longer permitted.
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(99);
        _exit(check());
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 98;
}

} // namespace testing_support
