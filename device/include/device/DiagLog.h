// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Bytes.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"

namespace ravo {

// Appends one entry to <storeDirectory>/log/NEVA.log when the log folder exists.
// -1 when the file cannot be opened (logging off) or the entry could not be written whole;
// otherwise the number of bytes dumped (0 for none). Text stops at its first NUL.
int DiagLogWrite(FileSystem& files, Clock& clock, const std::string& storeDirectory,
                 std::string_view text, ByteView bytes);

}  // namespace ravo
