#include "support/encodeharness.h"

#include "core/commands.h"
#include "engine/encode.h"

#include <filesystem>

namespace testing_support {

EncodeHarness::EncodeHarness()
    : inDir(dir.str() + "/in/"),
      outDir(dir.str() + "/out/"),
      host(outDir)
{
    std::filesystem::create_directories(inDir);
    std::filesystem::create_directories(outDir);
}

std::string EncodeHarness::input(const std::string& name, const std::string& bytes) const
{
    return dir.write("in/" + name, bytes);
}

UUEncode* EncodeHarness::waitFinished()
{
    HeadlessJobHost::FinishedJob job;
    if (!host.nextFinished(job, std::chrono::minutes(2)))
        return nullptr;
    auto* const* encode = std::get_if<UUEncode*>(&job);
    return encode != nullptr ? *encode : nullptr;
}

EncodeHarness::Result EncodeHarness::Encode(const std::string& path)
{
    auto* job = new UUEncode(path, &host, nullptr);
    UUEncode* finished = waitFinished();
    Result result;
    if (finished == job) {
        result = {job->inputBytes(), job->outputBytes(), job->partCount(), true};
        delete job;
    }
    // A job that never reported is left alone: deleting it would wait for a
    // worker that may hang, and the test fails on `finished` anyway.
    return result;
}

} // namespace testing_support
