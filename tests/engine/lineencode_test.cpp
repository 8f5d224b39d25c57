/*
 * Checks every full-line encoding form against a reference built from EncodeTriplet, one 3-byte
 * group at a time. The forms are the scalar one, the dispatched encodeFullLine, and a vector form
 * when one is available. Each form must also stay inside its 60 output characters at every
 * alignment, and encodeLine must add the length character.
 */
#include "engine/lineencode.h"

#include "engine/uucodec.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

namespace lineencode = uucodec::lineencode;
using uucodec::lineBytes;
// fullLineChars counts the length character, so this is the 60 encoded characters.
constexpr std::size_t chars = uucodec::fullLineChars - 1;

// The reference: the groups as EncodeTriplet writes them.
std::string reference(const unsigned char* data)
{
    std::string text(chars, '\0');
    // Each 3-byte group gives 4 characters: the group at byte 3 writes characters 4 to 7, and 15
    // groups fill 60.
    for (std::size_t i = 0; i < lineBytes; i += 3)
        uucodec::EncodeTriplet(data + i, text.data() + i / 3 * 4);
    return text;
}

std::vector<lineencode::FullLineFunction> allForms()
{
    std::vector<lineencode::FullLineFunction> forms{lineencode::scalarForm(), lineencode::encodeFullLine};
    if (const auto vector = lineencode::vectorForm())
        forms.push_back(vector);
    return forms;
}

// Every form writes what the reference writes: lines of random bytes, of
// each single byte value (every 6-bit field at every place), at every
// alignment, and never a byte outside the 60 characters.
TEST(LineEncode, EveryFormWritesWhatTheGroupsWrite)
{
    std::mt19937 random(7);
    std::vector<std::array<unsigned char, lineBytes>> lines(300);
    for (auto& line : lines)
        for (unsigned char& byte : line)
            byte = static_cast<unsigned char>(random());
    for (unsigned value = 0; value < 256; ++value) {
        lines.emplace_back();
        lines.back().fill(static_cast<unsigned char>(value));
        // The complemented byte keeps the line from being uniform and moves with the value, from
        // position 0 up to 44.
        lines.back()[value % lineBytes] = static_cast<unsigned char>(~value);
    }
    const auto forms = allForms();
    for (std::size_t f = 0; f < forms.size(); ++f) {
        SCOPED_TRACE(f);
        for (std::size_t k = 0; k < lines.size(); ++k) {
            const std::size_t shift = k % 64;
            std::vector<unsigned char> input(lineBytes + 64);
            std::memcpy(input.data() + shift, lines[k].data(), lineBytes);
            std::vector<char> output(chars + 128, '#');
            // The input shift runs from 0 to 63 and the output offset from 64 to 70, so at least
            // 58 '#' guard bytes stay on each side of the 60 characters.
            forms[f](input.data() + shift, output.data() + 64 + shift % 7);
            const std::string written(output.data() + 64 + shift % 7, chars);
            ASSERT_EQ(written, reference(lines[k].data())) << "line " << k;
            for (std::size_t i = 0; i < output.size(); ++i) {
                if (i < 64 + shift % 7 || i >= 64 + shift % 7 + chars) {
                    ASSERT_EQ(output[i], '#') << "line " << k << ", byte " << i;
                }
            }
        }
    }
}

// A full line through encodeLine: "M" and the 60 characters.
TEST(LineEncode, EncodeLineWritesAFullLineWithItsLengthCharacter)
{
    std::array<unsigned char, lineBytes> data{};
    for (std::size_t i = 0; i < lineBytes; ++i)
        data[i] = static_cast<unsigned char>(i * 37 + 11);
    // The two spare bytes give room beyond the 61 characters; the return value counts only the
    // length character and the 60 encoded ones.
    char line[uucodec::fullLineChars + 2];
    ASSERT_EQ(uucodec::encodeLine(data.data(), lineBytes, line), uucodec::fullLineChars);
    EXPECT_EQ(line[0], 'M');
    EXPECT_EQ(std::string(line + 1, chars), reference(data.data()));
}

} // namespace
