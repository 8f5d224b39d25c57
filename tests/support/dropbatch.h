#pragma once

#include "engine/decode.h"
#include "support/encodeharness.h"

#include <string>
#include <utility>
#include <vector>

namespace testing_support {

// A file as the user drops it: its name and its bytes, as they are on disk.
struct DroppedFile {
    std::string name;
    std::string bytes;
};

// What a drop's batch did, with "uudecode delete source" on, no file-order
// question and outputs overwritten.
struct DropOutcome {
    std::string outDir;  // where the outputs went; ends in "/"
    std::vector<std::pair<std::string, UUDecode::Outcome>> decodes;  // output path, how the job ended
    std::size_t encodes = 0;            // files the batch took for plain and encoded
    std::vector<std::string> messages;  // texts of the boxes shown meanwhile
    std::size_t sourcesLeft = 0;        // dropped files still there afterwards
};

// Writes the files into a directory of their own and drops them all as one
// batch into a fresh output directory (what a job wrote stays taken for the
// rest of the run), then waits for every job the batch started.
DropOutcome dropBatch(EncodeHarness& h, const std::vector<DroppedFile>& files);

} // namespace testing_support
