#pragma once

#include <string>
#include <vector>

namespace testing_support {

// The common coders Kestal's output and input are checked against, and the
// splitter that cuts their text into parts (coreutils `split`).
enum class Peer { uuencode, uudecode, python, split };

// Whether the peer is installed.
bool havePeer(Peer peer);

// Runs the peer with the arguments, each passed as it stands whatever bytes
// it holds; its standard output goes to `outputFile` when one is given.
// Returns the exit status, or -1 when the peer is not installed or did not
// end normally. Python is the system's /usr/bin/python3 when there is one: a
// shim found first on PATH starts many times slower.
int runPeer(Peer peer, const std::vector<std::string>& arguments, const std::string& outputFile = {});

// Writes `input` uuencoded to `output` as Python's uu module did: the begin
// line with mode 644 and `name`, binascii.b2a_uu of every 45 bytes (zero
// values as blanks, or as backquotes), the zero-length line, "end". Returns
// the interpreter's exit status as runPeer does.
int runPythonUuencode(const std::string& input, const std::string& name, bool backquotes,
                      const std::string& output);

} // namespace testing_support
