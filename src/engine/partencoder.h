#pragma once

#include "engine/percent.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class IException;
class OutputFile;

// The loop over one input's parts: reads the input, writes the header, one
// data line at a time, a new part whenever the current one is full, and the
// trailer. No thread, no window, no names: the encode job drives it and names
// and opens the parts; the fuzzer and the benchmark drive the very same loop.
class PartEncoder {
public:
    // How the output is split, read afresh for every line.
    struct Split {
        bool multiPart = false;
        std::uint32_t maxPartSize = 0;  // kilobytes a part reaches before the next begins
    };

    enum class Opened { opened, stop, failed };
    // `notNamed`: a later part got no name (the user's answer); the parts
    // before it are whole. `stopped`: a stop request cut the part short.
    // `unexpectedFailure`: an exception left the loop (it passes on).
    enum class Status {
        ok, notStarted, notNamed, headerFailed, stopped, outputFailed, inputFailed, inputShrank, unexpectedFailure
    };

    // The part half of the loop.
    class Parts {
    public:
        virtual ~Parts() = default;
        // Names and opens part `number` (from 1) in `output`; a failure is
        // the implementer's to report.
        virtual Opened OpenPart(OutputFile& output, std::uint32_t number) = 0;
        // Closes a part written whole (a full one, or the last with its
        // trailer) and tells the panel of it; false when it could not be
        // closed, which is the implementer's to report (the part is then
        // no whole part either).
        virtual bool closePart(OutputFile& output) = 0;
        virtual Split currentSplit() const = 0;
        virtual void percent(unsigned) {}
        // The input's size and mode cannot be read for the header: the job
        // throws its exception for it, which the loop hands to headerFailed.
        virtual void statusUnreadable() = 0;
        virtual void headerFailed(const IException&) {}
        // The loop ended with the part in `output` cut short (Status says
        // why: a failure of the output or the input, a stop request, a
        // header that could not be written). The implementer removes the
        // part and says so; the parts before it were closed whole.
        virtual void cutShort(Status, OutputFile&) {}
        virtual bool stopRequested() const { return false; }
    };

    // `inputFd` is open for reading and stays the caller's; `fileName` goes
    // into the begin line.
    PartEncoder(int inputFd, std::string fileName);

    Status Run(Parts& parts);

    // Header lines; false before writing anything when the input's size and
    // mode cannot be read.
    bool WriteHeader(OutputFile& output);
    // Data lines until the part is full (0) or the input is done or the
    // output failed (1).
    int Encode(OutputFile& output, Parts& parts);

    // The part-size test: whether a part is full once `outputBytes` have
    // been counted over all parts, while part `partCounter` is written.
    static bool partIsFull(std::uint64_t outputBytes, std::uint32_t partCounter, std::uint32_t maxPartSize);
    static std::string beginLine(unsigned mode, const std::string& fileName);

    // Gives the input buffer back once the parts are written: a finished job
    // waits for its batch to end.
    void releaseBuffer() { std::vector<unsigned char>().swap(inputBuffer); }
    std::uint64_t inputBytes() const { return inputBytes_; }
    std::uint64_t inputSize() const { return inputSize_; }
    std::uint64_t outputBytes() const { return outputBytes_; }
    int inputError() const { return inputError_; }

private:
    // Run's loop over the parts, writing into `output`.
    Status writeParts(OutputFile& output, Parts& parts);
    // The input, read in large blocks and handed out 45 bytes at a time.
    std::size_t readInput(unsigned char* out, std::size_t want);

    int inputFd;
    std::string fileName;
    std::uint64_t outputBytes_ = 0;
    std::uint64_t inputBytes_ = 0;
    std::uint64_t inputSize_ = 0;
    std::uint32_t partNumber_ = 0;
    PercentDisplay display;
    float percentFactor = 0.0f;
    bool percentKnown = false;

    std::vector<unsigned char> inputBuffer;
    std::size_t inputStart = 0;
    std::size_t inputEnd = 0;
    bool inputGood = true;
    bool lastLineEmpty = false;
    int inputError_ = 0;
};
