#pragma once

// The full data line written with vector instructions where the processor
// has the ones that suit it: 45 bytes in, the 60 characters that follow a
// line's "M" out. An encoder writes one such line per write, millions of
// them for a large file, so the few nanoseconds a line saves here are a
// share of the time that the writes leave. The scalar form, group by group
// as EncodeTriplet writes them, is the reference; the vector form (AVX-512
// with VBMI, chosen with __builtin_cpu_supports; the build stays generic
// x86-64) reads exactly the 45 bytes and writes exactly the 60 characters.
namespace uucodec::lineencode {

using FullLineFunction = void (*)(const unsigned char* data, char* chars);

// The 45 bytes at `data` as 60 characters at `chars`, with the best form.
void encodeFullLine(const unsigned char* data, char* chars);

// The scalar form, and the vector form where this processor runs it
// (nullptr elsewhere), for the tests that hold one against the other.
FullLineFunction scalarForm();
FullLineFunction vectorForm();

} // namespace uucodec::lineencode
