#pragma once

#include <cstdint>
#include <string>

// One entry of the output registry: a path a job reads or writes. The entry
// goes when the claim is destroyed or released; an empty claim holds nothing
// (a refused claim is empty).
class OutputClaim {
public:
    OutputClaim() = default;
    ~OutputClaim() { Release(); }
    OutputClaim(OutputClaim&& other) noexcept;
    OutputClaim& operator=(OutputClaim&& other) noexcept;
    OutputClaim(const OutputClaim&) = delete;
    OutputClaim& operator=(const OutputClaim&) = delete;

    explicit operator bool() const { return id_ != 0; }
    // The registry key the entry was made under.
    const std::string& Key() const { return key_; }
    void Release();

private:
    friend class JobFiles;
    OutputClaim(std::uint64_t id, std::string key) : id_(id), key_(std::move(key)) {}

    std::uint64_t id_ = 0;
    std::string key_;
};
