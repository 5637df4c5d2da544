// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linescan.h"

// The size test comes before the read, so an empty text gives 0 and text[0] is never touched.
size_t FirstBreakPortable(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && text[i] != '\n' && text[i] != '\r')
        ++i;
    return i;
}

size_t FirstBreakSse2(std::string_view text) {
#if defined(__SSE2__)
    return LineScan::Sse2(text);
#else
    return FirstBreakPortable(text);
#endif
}
