#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

// Command ids the windows post to each other. Receivers compare the low
// 16 bits only.
namespace Command {
constexpr unsigned long EnterDirectory = 2000;
constexpr unsigned long FileDropped = 2001;
constexpr unsigned long DropComplete = 2002;
constexpr unsigned long DropDirectorySet = 2003;
constexpr unsigned long DecodeFinished = 2004;
constexpr unsigned long FileCreated = 2006;
constexpr unsigned long EncodeFinished = 322;
constexpr unsigned long ProcessSelected = 4001;
constexpr unsigned long EditSettings = 4003;
constexpr unsigned long DeleteSelected = 4005;
constexpr unsigned long RefreshDirectory = 4007;
constexpr unsigned long UsingHelp = 32845;
} // namespace Command

// Puts values into a language text: the first "%#" takes the first value,
// the next "%#" of the original text the second, and so on. A "%#" that
// arrives inside an inserted value is never replaced; places beyond the
// values stay as they are, values beyond the places are dropped.
std::string fillText(const std::string& text, const std::vector<std::string>& values);
std::string fillText(const std::string& text, const std::string& value);
std::string fillText(const std::string& text, long long value);

// The process-wide stop word: 1 once a stop was asked for, until the main
// window clears it. Decode jobs do not read it: each holds a StopTicket, so
// that a request reaches only the jobs that exist when it is made.
extern std::atomic<int> stopFlag;

// A decode job's place in the order of stop requests, taken when the job is
// made: a request stops every ticket taken before it, never a later one.
class StopTicket {
public:
    StopTicket();
    bool requested() const;

private:
    std::uint64_t number_;
};

// Asks every decode job made so far to stop after its current batch of
// lines, and sets stopFlag. Any thread.
void requestDecodeStop();
