#pragma once

#include <cstddef>

// The uuencoded line format as plain functions: no state beyond what the
// caller hands in, no threads, no texts. The jobs, the classification, the
// fuzzers and the benchmarks all go through these.
namespace uucodec {

// Input bytes a data line carries at most, and the characters of such a
// line before its line end.
constexpr std::size_t lineBytes = 45;
constexpr std::size_t fullLineChars = 1 + 4 * (lineBytes / 3);

// Three bytes to four characters, each 6-bit value plus 32. Zero maps to a
// space, never to the backquote some encoders use.
inline void EncodeTriplet(const unsigned char* in, char* out)
{
    out[0] = static_cast<char>((in[0] >> 2) + 32);
    out[1] = static_cast<char>((((in[0] & 3) << 4) | (in[1] >> 4)) + 32);
    out[2] = static_cast<char>((((in[1] & 15) << 2) | (in[2] >> 6)) + 32);
    out[3] = static_cast<char>((in[2] & 63) + 32);
}

// One data line for n (0..45) bytes, without its line end; `data` must hold
// n rounded up to a multiple of 3 (the one or two bytes beyond the data go
// into the last group, and readers ignore them). Returns the line's length.
std::size_t EncodeLine(const unsigned char* data, std::size_t n, char* line);

} // namespace uucodec
