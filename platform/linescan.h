// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The two bodies, both always built, so that tests and the fuzz target hold them to one
// answer: byte by byte, and sixteen bytes at a time (byte by byte where SSE2 is missing).
size_t FirstBreakPortable(std::string_view text);
size_t FirstBreakSse2(std::string_view text);

namespace LineScan {

#if defined(__SSE2__)
inline size_t Sse2(std::string_view text) {
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    size_t i = 0;
    for (; i + 16 <= text.size(); i += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
        const int found =
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(block, lf), _mm_cmpeq_epi8(block, cr)));
        if (found != 0)
            return i + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(found)));
    }
    while (i < text.size() && text[i] != '\n' && text[i] != '\r')
        ++i;
    return i;
}
#endif

} // namespace LineScan

// Where the next line of a text may end: the offset of its first LF or CR, or its size where it
// has neither. Lines are short, so a library search per line costs more in its calls than it
// saves; the SSE2 body looks at sixteen bytes at a time, and is inline, as a scan of a whole
// file asks it for every line.
inline size_t FirstBreak(std::string_view text) {
#if defined(__SSE2__)
    return LineScan::Sse2(text);
#else
    return FirstBreakPortable(text);
#endif
}
