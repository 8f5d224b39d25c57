#include "core/commands.h"

std::atomic<int> stopFlag{0};

std::string FillText(const std::string& text, const std::vector<std::string>& values)
{
    std::string result;
    result.reserve(text.size());
    std::size_t pos = 0;
    std::size_t next = 0;
    while (next < values.size()) {
        const std::size_t place = text.find("%#", pos);
        if (place == std::string::npos)
            break;
        result.append(text, pos, place - pos);
        result += values[next++];
        pos = place + 2;
    }
    result.append(text, pos, std::string::npos);
    return result;
}

std::string FillText(const std::string& text, const std::string& value)
{
    return FillText(text, std::vector<std::string>{value});
}

std::string FillText(const std::string& text, long long value)
{
    return FillText(text, std::vector<std::string>{std::to_string(value)});
}
