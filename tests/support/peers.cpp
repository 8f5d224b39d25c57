/*
 * Runs external coders through the shell. Each program name and argument is single-quoted so the
 * shell passes its bytes unchanged. Whether a peer is present is tested with command -v, and the
 * exit status is taken from what system() returns.
 */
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
    case Peer::split:
        return "split";
    }
    return {};
}

const char* pythonUuencode = R"(
import binascii, sys
data = open(sys.argv[1], 'rb').read()
tick = sys.argv[3] == '1'
out = bytearray(b'begin 644 ' + sys.argv[2].encode() + b'\n')
for i in range(0, len(data), 45):
    out += binascii.b2a_uu(data[i:i + 45], backtick=tick)
out += binascii.b2a_uu(b'', backtick=tick) + b'end\n'
open(sys.argv[4], 'wb').write(out)
)";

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
    // -1 also when the shell could not be started or the command ended by a signal instead of
    // exiting.
    return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int runPythonUuencode(const std::string& input, const std::string& name, bool backquotes,
                      const std::string& output)
{
    // The script goes through -c, so sys.argv[1] to sys.argv[4] are the input path, the name, the
    // backquote flag and the output path.
    return runPeer(Peer::python, {"-c", pythonUuencode, input, name, backquotes ? "1" : "0", output});
}

} // namespace testing_support
