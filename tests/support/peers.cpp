#include "support/peers.h"

#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

namespace testing_support {
namespace {

std::string quote(const std::string& text)
{
    std::string quoted = "'";
    for (const char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string program(Peer peer)
{
    switch (peer) {
    case Peer::uuencode:
        return "uuencode";
    case Peer::uudecode:
        return "uudecode";
    case Peer::python:
        return ::access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
    }
    return {};
}

} // namespace

bool havePeer(Peer peer)
{
    return std::system(("command -v " + quote(program(peer)) + " >/dev/null 2>&1").c_str()) == 0;
}

int runPeer(Peer peer, const std::vector<std::string>& arguments, const std::string& outputFile)
{
    if (!havePeer(peer))
        return -1;
    std::string command = quote(program(peer));
    for (const std::string& argument : arguments)
        command += " " + quote(argument);
    if (!outputFile.empty())
        command += " > " + quote(outputFile);
    const int status = std::system(command.c_str());
    return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace testing_support
