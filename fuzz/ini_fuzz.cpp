// Feeds arbitrary bytes to the profile reader, then checks what the store
// promises: every key it reports reads back as found, a write of any value
// round-trips through the file text, and content it does not own survives.
#include "platform/iexception.h"
#include "platform/profile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

using platform::IniProfile;

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string content(reinterpret_cast<const char*>(data), size);
    IniProfile::Document document = IniProfile::parse(content);

    // Untouched, the text is written back exactly (up to a final line end).
    const std::string same = IniProfile::serialize(document);
    check(same == content || same == content + "\n");

    for (const auto& line : document.lines) {
        if (!line.isEntry)
            continue;
        const auto* found = IniProfile::find(document, document.sections[static_cast<std::size_t>(line.section)], line.name);
        check(found != nullptr);
    }

    // Use the input's own tail as a value: any bytes at all must round-trip.
    const std::string value = content.substr(content.size() / 2);
    IniProfile::Document changed = document;
    IniProfile::set(changed, "Kestal", "language", value);
    const IniProfile::Document reread = IniProfile::parse(IniProfile::serialize(changed));
    const auto* entry = IniProfile::find(reread, "Kestal", "language");
    check(entry != nullptr && entry->value == value);

    // Lines that were no entry of ours are still there, in order.
    std::size_t next = 0;
    for (const auto& line : document.lines) {
        if (line.isEntry && line.name == "language")
            continue;
        while (next < reread.lines.size() && reread.lines[next].raw != line.raw)
            ++next;
        check(next < reread.lines.size());
        ++next;
    }
    return 0;
}
