// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Only for tests: the history on a file system without hard links, where each version kept is a
// copy.
void SetHardLinks(bool usable);
