// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linescan.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

size_t FirstBreakPortable(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && text[i] != '\n' && text[i] != '\r')
        ++i;
    return i;
}

size_t FirstBreakSse2(std::string_view text) {
#if defined(__SSE2__)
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
    return i + FirstBreakPortable(text.substr(i));
#else
    return FirstBreakPortable(text);
#endif
}

size_t FirstBreak(std::string_view text) {
    return FirstBreakSse2(text);
}
