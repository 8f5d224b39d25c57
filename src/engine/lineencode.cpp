#include "engine/lineencode.h"

#include "engine/uucodec.h"

#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define KESTAL_LINEENCODE_X86 1
#endif

namespace uucodec::lineencode {
namespace {

void encodeScalar(const unsigned char* data, char* chars)
{
    for (std::size_t i = 0; i < lineBytes; i += 3, chars += 4)
        EncodeTriplet(data + i, chars);
}

#ifdef KESTAL_LINEENCODE_X86

// The byte permutation puts each group's bytes a, b, c into a 32-bit lane
// as b, a, c, b; the multishift then takes from each 64-bit word the eight
// 6-bit fields at bit 10, 4, 22, 16 of each lane (with two bits above them
// that the mask clears): a >> 2, (a & 3) << 4 | b >> 4, (b & 15) << 2 |
// c >> 6 and c & 63, in the order they are written. The masked load and
// store keep to the line's 45 bytes and 60 characters.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void encodeAvx512(const unsigned char* data, char* chars)
{
    const __m512i bytes = _mm512_maskz_loadu_epi8((std::uint64_t{1} << lineBytes) - 1, data);
    const __m512i order = _mm512_setr_epi32(0x01020001, 0x04050304, 0x07080607, 0x0a0b090a, 0x0d0e0c0d, 0x10110f10,
                                            0x13141213, 0x16171516, 0x191a1819, 0x1c1d1b1c, 0x1f201e1f, 0x22232122,
                                            0x25262425, 0x28292728, 0x2b2c2a2b, 0x2e2f2d2e);
    const __m512i lanes = _mm512_maskz_permutexvar_epi8(~std::uint64_t{0}, order, bytes);
    const __m512i fields
        = _mm512_maskz_multishift_epi64_epi8(~std::uint64_t{0}, _mm512_set1_epi64(0x3036242a1016040a), lanes);
    const __m512i text = _mm512_add_epi8(_mm512_and_si512(fields, _mm512_set1_epi8(63)), _mm512_set1_epi8(32));
    _mm512_mask_storeu_epi8(chars, (std::uint64_t{1} << (fullLineChars - 1)) - 1, text);
}

#endif

FullLineFunction chooseForm()
{
    const FullLineFunction vector = vectorForm();
    return vector != nullptr ? vector : encodeScalar;
}

} // namespace

void encodeFullLine(const unsigned char* data, char* chars)
{
    static const FullLineFunction active = chooseForm();
    active(data, chars);
}

FullLineFunction scalarForm()
{
    return encodeScalar;
}

FullLineFunction vectorForm()
{
#ifdef KESTAL_LINEENCODE_X86
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw")
        && __builtin_cpu_supports("avx512vbmi"))
        return encodeAvx512;
#endif
    return nullptr;
}

} // namespace uucodec::lineencode
