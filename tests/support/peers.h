#pragma once

#include <string>
#include <vector>

namespace testing_support {

// The common coders Kestal's output and input are checked against.
enum class Peer { uuencode, uudecode, python };

// Whether the peer is installed.
bool havePeer(Peer peer);

// Runs the peer with the arguments, each passed as it stands whatever bytes
// it holds; its standard output goes to `outputFile` when one is given.
// Returns the exit status, or -1 when the peer is not installed or did not
// end normally. Python is the system's /usr/bin/python3 when there is one: a
// shim found first on PATH starts many times slower.
int runPeer(Peer peer, const std::vector<std::string>& arguments, const std::string& outputFile = {});

} // namespace testing_support
