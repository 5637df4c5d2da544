// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <string_view>

// Where the next line of a text may end: the offset of its first LF or CR, or its size where it
// has neither. Lines are short, so a library search per line costs more in its calls than it
// saves; the SSE2 body looks at sixteen bytes at a time.
size_t FirstBreak(std::string_view text);

// The two bodies, both always built, so that tests and the fuzz target hold them to one
// answer: byte by byte, and sixteen bytes at a time (byte by byte where SSE2 is missing).
size_t FirstBreakPortable(std::string_view text);
size_t FirstBreakSse2(std::string_view text);
