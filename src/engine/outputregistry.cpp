#include "engine/outputregistry.h"

#include <filesystem>
#include <mutex>
#include <set>

namespace OutputRegistry {
namespace {

std::mutex registryMutex;
std::set<std::string>& claimed()
{
    static std::set<std::string> paths;
    return paths;
}

} // namespace

std::string Key(const std::string& path)
{
    std::error_code ec;
    const std::filesystem::path p = std::filesystem::absolute(path, ec);
    if (ec)
        return path;
    const auto parent = std::filesystem::weakly_canonical(p.parent_path(), ec);
    if (ec)
        return p.lexically_normal().string();
    return (parent / p.filename()).string();
}

bool Claim(const std::string& path)
{
    const std::string key = Key(path);
    std::lock_guard lock(registryMutex);
    return claimed().insert(key).second;
}

void Release(const std::string& path)
{
    const std::string key = Key(path);
    std::lock_guard lock(registryMutex);
    claimed().erase(key);
}

bool IsClaimed(const std::string& path)
{
    const std::string key = Key(path);
    std::lock_guard lock(registryMutex);
    return claimed().count(key) != 0;
}

} // namespace OutputRegistry
