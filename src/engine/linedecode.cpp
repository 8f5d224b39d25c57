#include "engine/linedecode.h"

#include "engine/uucodec.h"

#include <array>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define KESTAL_LINEDECODE_X86 1
#endif

namespace uucodec::linedecode {
namespace {

// ---------------------------------------------------------------------------
// The reference: four tables give each character's value already moved to
// its place among a group's 24 bits, with flag bits above them, so a group
// is four lookups and three shifts, and the flags of a line are the or of
// its groups.

constexpr std::uint32_t notACodeBit = 0x80000000u;
constexpr std::uint32_t backquoteBit = 0x40000000u;

using ShiftedTable = std::array<std::uint32_t, 256>;

constexpr ShiftedTable makeShifted(unsigned shift)
{
    ShiftedTable shifted{};
    for (unsigned c = 0; c < 256; ++c) {
        const std::uint32_t v = defaultTable[c];
        shifted[c] = v <= 63 ? v << shift : notACodeBit;
        if (c == '`')
            shifted[c] |= backquoteBit;
    }
    return shifted;
}

constexpr std::array<ShiftedTable, 4> shiftedTables = {makeShifted(18), makeShifted(12), makeShifted(6), makeShifted(0)};

unsigned decodeScalar(const char* chars, unsigned char* out)
{
    const auto* in = reinterpret_cast<const unsigned char*>(chars);
    std::uint32_t flags = 0;
    for (int g = 0; g < 15; ++g, in += 4, out += 3) {
        const std::uint32_t v = shiftedTables[0][in[0]] | shiftedTables[1][in[1]] | shiftedTables[2][in[2]]
            | shiftedTables[3][in[3]];
        flags |= v;
        out[0] = static_cast<unsigned char>(v >> 16);
        out[1] = static_cast<unsigned char>(v >> 8);
        out[2] = static_cast<unsigned char>(v);
    }
    return ((flags & notACodeBit) != 0 ? foundNotACode : 0u) | ((flags & backquoteBit) != 0 ? foundBackquote : 0u);
}

unsigned decodeFourScalar(const char* const* lines, unsigned char* out)
{
    unsigned found = 0;
    for (int k = 0; k < 4; ++k)
        found |= decodeScalar(lines[k], out + k * lineBytes);
    return found;
}

#ifdef KESTAL_LINEDECODE_X86

// ---------------------------------------------------------------------------
// The vector forms. A character's value is (c - 32) & 63, which also maps
// the backquote to 0; c is a code when c - 32, as an unsigned byte, is at
// most 64. Within each 32-bit group of four values a, b, c, d two
// multiply-adds build the 24 bits (a << 18 | b << 12 | c << 6 | d), and a
// byte shuffle takes their three bytes, highest first, into place.

#define KESTAL_TARGET_SSE41 __attribute__((target("sse4.1")))
#define KESTAL_TARGET_AVX2 __attribute__((target("avx2")))

// Sixteen characters, four groups, into twelve bytes at the bottom of the
// result; `bad` gathers a nonzero byte for a character that is not a code,
// `backquotes` 0xFF for a backquote.
KESTAL_TARGET_SSE41 inline __m128i groups128(__m128i c, __m128i& bad, __m128i& backquotes)
{
    const __m128i v = _mm_sub_epi8(c, _mm_set1_epi8(32));
    bad = _mm_or_si128(bad, _mm_subs_epu8(v, _mm_set1_epi8(64)));
    backquotes = _mm_or_si128(backquotes, _mm_cmpeq_epi8(c, _mm_set1_epi8('`')));
    const __m128i values = _mm_and_si128(v, _mm_set1_epi8(63));
    const __m128i pairs = _mm_maddubs_epi16(values, _mm_set1_epi32(0x01400140));
    const __m128i groups = _mm_madd_epi16(pairs, _mm_set1_epi32(0x00011000));
    return _mm_shuffle_epi8(groups, _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1));
}

// One line's 45 bytes, its characters' findings gathered into `bad` and
// `backquotes`. Inlined into a loop over four lines, the constants are made
// once for the four.
KESTAL_TARGET_SSE41 inline void lineSse41(const char* chars, unsigned char* out, __m128i& bad, __m128i& backquotes)
{
    // Four loads of sixteen characters, the last overlapping the third by
    // four so that no load goes past the 60th character. Each store writes
    // four bytes of no use that the next one overwrites; the last writes
    // exactly the line's last twelve bytes.
    const __m128i b0 = groups128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(chars)), bad, backquotes);
    const __m128i b1 = groups128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(chars + 16)), bad, backquotes);
    const __m128i b2 = groups128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(chars + 32)), bad, backquotes);
    const __m128i b3 = groups128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(chars + 44)), bad, backquotes);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), b0);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 12), b1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 24), b2);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 33), b3);
    const std::uint32_t tail = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(b3, 8)));
    std::memcpy(out + 41, &tail, 4);
}

KESTAL_TARGET_SSE41 inline unsigned found128(__m128i bad, __m128i backquotes)
{
    return (_mm_testz_si128(bad, bad) ? 0u : foundNotACode) | (_mm_movemask_epi8(backquotes) != 0 ? foundBackquote : 0u);
}

KESTAL_TARGET_SSE41 unsigned decodeSse41(const char* chars, unsigned char* out)
{
    __m128i bad = _mm_setzero_si128();
    __m128i backquotes = _mm_setzero_si128();
    lineSse41(chars, out, bad, backquotes);
    return found128(bad, backquotes);
}

KESTAL_TARGET_SSE41 unsigned decodeFourSse41(const char* const* lines, unsigned char* out)
{
    __m128i bad = _mm_setzero_si128();
    __m128i backquotes = _mm_setzero_si128();
    for (int k = 0; k < 4; ++k)
        lineSse41(lines[k], out + k * lineBytes, bad, backquotes);
    return found128(bad, backquotes);
}

// Thirty-two characters, eight groups, into 24 bytes at the bottom of the
// result: the shuffle works within each 128-bit half, and a permutation of
// 32-bit words closes the gap between the halves' twelve bytes.
KESTAL_TARGET_AVX2 inline __m256i groups256(__m256i c, __m256i& bad, __m256i& backquotes)
{
    const __m256i v = _mm256_sub_epi8(c, _mm256_set1_epi8(32));
    bad = _mm256_or_si256(bad, _mm256_subs_epu8(v, _mm256_set1_epi8(64)));
    backquotes = _mm256_or_si256(backquotes, _mm256_cmpeq_epi8(c, _mm256_set1_epi8('`')));
    const __m256i values = _mm256_and_si256(v, _mm256_set1_epi8(63));
    const __m256i pairs = _mm256_maddubs_epi16(values, _mm256_set1_epi32(0x01400140));
    const __m256i groups = _mm256_madd_epi16(pairs, _mm256_set1_epi32(0x00011000));
    const __m256i bytes = _mm256_shuffle_epi8(groups,
        _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1,
                         2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1));
    return _mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7));
}

KESTAL_TARGET_AVX2 inline void lineAvx2(const char* chars, unsigned char* out, __m256i& bad, __m256i& backquotes)
{
    // Characters 0 to 31 give bytes 0 to 23, characters 28 to 59 bytes 21
    // to 44; the first store's last eight bytes are of no use and the second
    // pair of stores overwrites them.
    const __m256i low = groups256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(chars)), bad, backquotes);
    const __m256i high = groups256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(chars + 28)), bad, backquotes);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), low);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 21), _mm256_castsi256_si128(high));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 37), _mm256_extracti128_si256(high, 1));
}

KESTAL_TARGET_AVX2 inline unsigned found256(__m256i bad, __m256i backquotes)
{
    return (_mm256_testz_si256(bad, bad) ? 0u : foundNotACode)
        | (_mm256_movemask_epi8(backquotes) != 0 ? foundBackquote : 0u);
}

KESTAL_TARGET_AVX2 unsigned decodeAvx2(const char* chars, unsigned char* out)
{
    __m256i bad = _mm256_setzero_si256();
    __m256i backquotes = _mm256_setzero_si256();
    lineAvx2(chars, out, bad, backquotes);
    return found256(bad, backquotes);
}

KESTAL_TARGET_AVX2 unsigned decodeFourAvx2(const char* const* lines, unsigned char* out)
{
    __m256i bad = _mm256_setzero_si256();
    __m256i backquotes = _mm256_setzero_si256();
    for (int k = 0; k < 4; ++k)
        lineAvx2(lines[k], out + k * lineBytes, bad, backquotes);
    return found256(bad, backquotes);
}

#define KESTAL_TARGET_AVX512 __attribute__((target("avx512f,avx512bw,avx512vbmi")))

// A whole line in one register: the 60 characters by a masked load (the
// four bytes past them are neither read nor able to fault), the 15 groups
// as in the forms above, and one byte permutation across the register that
// takes each group's three bytes, highest first, to its place; a masked
// store writes exactly the 45 bytes.
constexpr std::array<unsigned char, 64> makeGroupBytes()
{
    std::array<unsigned char, 64> order{};
    for (unsigned i = 0; i < lineBytes; ++i)
        order[i] = static_cast<unsigned char>(i / 3 * 4 + 2 - i % 3);
    return order;
}

alignas(64) constexpr std::array<unsigned char, 64> groupBytes = makeGroupBytes();
constexpr __mmask64 lineCharsMask = (std::uint64_t{1} << 60) - 1;
constexpr __mmask64 lineBytesMask = (std::uint64_t{1} << lineBytes) - 1;

KESTAL_TARGET_AVX512 inline void lineAvx512(const char* chars, unsigned char* out, __m512i order, __m512i& bad,
                                            __m512i& backquotes)
{
    const __m512i c = _mm512_maskz_loadu_epi8(lineCharsMask, chars);
    const __m512i v = _mm512_sub_epi8(c, _mm512_set1_epi8(32));
    // The lanes past the 60th hold zeros, which are no codes: they are left out.
    bad = _mm512_or_si512(bad, _mm512_maskz_subs_epu8(lineCharsMask, v, _mm512_set1_epi8(64)));
    backquotes = _mm512_or_si512(backquotes, _mm512_movm_epi8(_mm512_cmpeq_epi8_mask(c, _mm512_set1_epi8('`'))));
    const __m512i values = _mm512_and_si512(v, _mm512_set1_epi8(63));
    const __m512i pairs = _mm512_maddubs_epi16(values, _mm512_set1_epi32(0x01400140));
    const __m512i groups = _mm512_madd_epi16(pairs, _mm512_set1_epi32(0x00011000));
    _mm512_mask_storeu_epi8(out, lineBytesMask, _mm512_maskz_permutexvar_epi8(lineBytesMask, order, groups));
}

KESTAL_TARGET_AVX512 inline unsigned found512(__m512i bad, __m512i backquotes)
{
    return (_mm512_test_epi8_mask(bad, bad) != 0 ? foundNotACode : 0u)
        | (_mm512_test_epi8_mask(backquotes, backquotes) != 0 ? foundBackquote : 0u);
}

KESTAL_TARGET_AVX512 unsigned decodeAvx512(const char* chars, unsigned char* out)
{
    __m512i bad = _mm512_setzero_si512();
    __m512i backquotes = _mm512_setzero_si512();
    lineAvx512(chars, out, _mm512_load_si512(groupBytes.data()), bad, backquotes);
    return found512(bad, backquotes);
}

KESTAL_TARGET_AVX512 unsigned decodeFourAvx512(const char* const* lines, unsigned char* out)
{
    const __m512i order = _mm512_load_si512(groupBytes.data());
    __m512i bad = _mm512_setzero_si512();
    __m512i backquotes = _mm512_setzero_si512();
    for (int k = 0; k < 4; ++k)
        lineAvx512(lines[k], out + k * lineBytes, order, bad, backquotes);
    return found512(bad, backquotes);
}

#endif

// ---------------------------------------------------------------------------
// The choice. The active pointer starts at functions that make the choice on
// the first call, so no static initialiser elsewhere can meet it unset.

constexpr Implementation scalarForm{Form::scalar, decodeScalar, decodeFourScalar};
#ifdef KESTAL_LINEDECODE_X86
constexpr Implementation sse41Form{Form::sse41, decodeSse41, decodeFourSse41};
constexpr Implementation avx2Form{Form::avx2, decodeAvx2, decodeFourAvx2};
constexpr Implementation avx512Form{Form::avx512, decodeAvx512, decodeFourAvx512};
#endif

const Implementation* resolve();

unsigned resolveLine(const char* chars, unsigned char* out)
{
    return resolve()->line(chars, out);
}

unsigned resolveFour(const char* const* lines, unsigned char* out)
{
    return resolve()->four(lines, out);
}

constexpr Implementation unresolved{Form::scalar, resolveLine, resolveFour};

const Implementation* resolve()
{
    const Implementation* expected = &unresolved;
    // A test may have chosen a form in the meantime; its choice stands.
    detail::active.compare_exchange_strong(expected, implementationOf(bestForm()), std::memory_order_relaxed);
    return detail::active.load(std::memory_order_relaxed);
}

} // namespace

constinit std::atomic<const Implementation*> detail::active{&unresolved};

bool supported(Form form)
{
    switch (form) {
    case Form::scalar:
        return true;
#ifdef KESTAL_LINEDECODE_X86
    case Form::sse41:
        __builtin_cpu_init();
        return __builtin_cpu_supports("sse4.1");
    case Form::avx2:
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2");
    case Form::avx512:
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw")
            && __builtin_cpu_supports("avx512vbmi");
#else
    case Form::sse41:
    case Form::avx2:
    case Form::avx512:
        return false;
#endif
    }
    return false;
}

const Implementation* implementationOf(Form form)
{
    if (!supported(form))
        return nullptr;
    switch (form) {
    case Form::scalar:
        return &scalarForm;
#ifdef KESTAL_LINEDECODE_X86
    case Form::sse41:
        return &sse41Form;
    case Form::avx2:
        return &avx2Form;
    case Form::avx512:
        return &avx512Form;
#else
    default:
        break;
#endif
    }
    return nullptr;
}

FullLineFunction functionOf(Form form)
{
    const Implementation* implementation = implementationOf(form);
    return implementation != nullptr ? implementation->line : nullptr;
}

Form bestForm()
{
    for (const Form form : {Form::avx512, Form::avx2, Form::sse41}) {
        if (supported(form))
            return form;
    }
    return Form::scalar;
}

Form activeForm()
{
    const Implementation* implementation = detail::active.load(std::memory_order_relaxed);
    // Not chosen yet: the first call takes the best.
    return implementation == &unresolved ? bestForm() : implementation->form;
}

bool useForm(Form form)
{
    const Implementation* implementation = implementationOf(form);
    if (implementation == nullptr)
        return false;
    detail::active.store(implementation, std::memory_order_relaxed);
    return true;
}

const char* nameOf(Form form)
{
    switch (form) {
    case Form::scalar:
        return "scalar";
    case Form::sse41:
        return "SSE4.1";
    case Form::avx2:
        return "AVX2";
    case Form::avx512:
        return "AVX-512";
    }
    return "?";
}

} // namespace uucodec::linedecode
