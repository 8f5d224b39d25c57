#include "support/encodeharness.h"

#include "core/commands.h"
#include "engine/encode.h"

#include <filesystem>
#include <random>

namespace testing_support {

EncodeHarness::EncodeHarness()
    : inDir(dir.str() + "/in/"),
      outDir(dir.str() + "/out/"),
      host(outDir)
{
    std::filesystem::create_directories(inDir);
    std::filesystem::create_directories(outDir);
    profile = std::make_unique<SettingsProfile>(dir.str() + "/kestal.ini", SettingsProfile::Create::yes);
    settings = profile.get();
    stopFlag = 0;
}

EncodeHarness::~EncodeHarness()
{
    settings = nullptr;
    stopFlag = 0;
}

std::string EncodeHarness::Input(const std::string& name, const std::string& bytes) const
{
    return dir.write("in/" + name, bytes);
}

UUEncode* EncodeHarness::WaitFinished()
{
    HeadlessJobHost::FinishedJob job;
    if (!host.NextFinished(job, std::chrono::minutes(2)))
        return nullptr;
    auto* const* encode = std::get_if<UUEncode*>(&job);
    return encode != nullptr ? *encode : nullptr;
}

EncodeHarness::Result EncodeHarness::Encode(const std::string& path)
{
    auto* job = new UUEncode(path, &host, nullptr);
    UUEncode* finished = WaitFinished();
    Result result;
    if (finished == job) {
        result = {job->InputBytes(), job->OutputBytes(), job->PartCount(), true};
        delete job;
    }
    // A job that never reported is left alone: deleting it would wait for a
    // worker that may hang, and the test fails on `finished` anyway.
    return result;
}

std::string RandomBytes(std::size_t size, std::uint32_t seed)
{
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (auto& byte : bytes)
        byte = static_cast<char>(random() & 0xFF);
    return bytes;
}

} // namespace testing_support
