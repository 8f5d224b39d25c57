/*
 * Runs one test of this binary in a spawned child process that gets extra environment variables
 * and a time limit, and reports whether it ended and its wait status.
 */
#include "support/childtest.h"

#include <csignal>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace testing_support {

ChildTestResult runChildTest(const std::string& testName, const std::vector<std::string>& environment,
                             std::chrono::seconds limit)
{
    // The child is this same executable, found through /proc/self/exe, and the gtest filter limits
    // it to the one named test.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=" + testName;
    char* const argv[] = {const_cast<char*>(self.c_str()), filter.data(), nullptr};
    // The given variables come first, then the inherited ones; an inherited ASAN_OPTIONS gets
    // ":detect_leaks=0" appended, and if there is none, one is added.
    std::vector<std::string> variables = environment;
    bool sanitizerOptions = false;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        variables.emplace_back(*variable);
        if (variables.back().rfind("ASAN_OPTIONS=", 0) == 0) {
            variables.back() += ":detect_leaks=0";
            sanitizerOptions = true;
        }
    }
    if (!sanitizerOptions)
        variables.emplace_back("ASAN_OPTIONS=detect_leaks=0");
    std::vector<char*> envp;
    for (std::string& variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);

    ChildTestResult result;
    pid_t child = 0;
    // If the spawn fails, ended stays false and status stays 0.
    if (::posix_spawn(&child, self.c_str(), nullptr, nullptr, argv, envp.data()) != 0)
        return result;
    pid_t ended = 0;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // Polls every 20 ms with WNOHANG until the child is reaped or the deadline passes; a killed
    // child is then reaped with a blocking wait so no zombie remains, and ended stays false.
    while ((ended = ::waitpid(child, &result.status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (ended == 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &result.status, 0);
        return result;
    }
    result.ended = true;
    return result;
}

} // namespace testing_support
