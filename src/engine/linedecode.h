#pragma once

#include <atomic>

// The full data line, the bulk of every large decode, decoded with the
// widest vector instructions the processor has. Every form follows one
// contract: the 60 characters after a line's "M" in, 45 bytes out, and what
// the characters showed. A form reads exactly those 60 characters and
// writes exactly the 45 bytes, at any alignment. The form is chosen once, at
// the first call, from what the processor reports; the table-driven scalar
// form is the reference the others are tested against, and the only one
// outside x86. The vector forms (AVX-512 with its byte instructions and
// VBMI, AVX2, SSE4.1, chosen with __builtin_cpu_supports; the build stays
// generic x86-64) compute the
// default table's mapping, (c - 32) & 63, rather than look it up; any other
// table goes the scalar way. `kestal-bench --line-decoder FORM` forces a
// form, and bench/ratios.sh times the decode against sharutils uudecode and
// the read-and-write floor.
namespace uucodec::linedecode {

// What a line's characters showed besides its bytes; flags, or-ed.
enum Found : unsigned {
    foundNothing = 0,
    // A character is not a code (the codes are blank to backquote, 32 to
    // 96): the 45 bytes are not to be used.
    foundNotACode = 1,
    // A backquote stands for a zero, as encoders write it that guard
    // their text against mailers which strip trailing blanks.
    foundBackquote = 2,
};

enum class Form { scalar, sse41, avx2, avx512 };

using FullLineFunction = unsigned (*)(const char* chars, unsigned char* out);
// Four lines at once, the characters of line k at lines[k], its bytes at
// out + 45 k; the flags of the four together.
using FourLinesFunction = unsigned (*)(const char* const* lines, unsigned char* out);

struct Implementation {
    Form form;
    FullLineFunction line;
    FourLinesFunction four;
};

namespace detail {
extern constinit std::atomic<const Implementation*> active;
}

// The 60 characters after an "M" into 45 bytes, with the active form; the
// result is a set of Found flags.
inline unsigned decodeFullLine(const char* chars, unsigned char* out)
{
    return detail::active.load(std::memory_order_relaxed)->line(chars, out);
}

// Four full lines into 180 bytes, with the active form.
inline unsigned decodeFourLines(const char* const* lines, unsigned char* out)
{
    return detail::active.load(std::memory_order_relaxed)->four(lines, out);
}

// Whether this processor (and this build) can run a form.
bool supported(Form form);
// The functions of a form; nullptr when it is not supported here.
const Implementation* implementationOf(Form form);
FullLineFunction functionOf(Form form);
// The form decodeFullLine uses.
Form activeForm();
// The form the processor's best; what the first call chooses.
Form bestForm();
// Makes decodeFullLine use `form` from now on, for tests and benchmarks that
// run the whole decoder with each form; false, and no change, when the form
// is not supported here.
bool useForm(Form form);

const char* nameOf(Form form);

} // namespace uucodec::linedecode
