#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Bytes.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"

namespace ravo {

// Appends one entry to <storeDirectory>/log/NEVA.log when the log folder exists.
// -1 when the file cannot be opened (logging off), else the number of bytes dumped.
int DiagLogWrite(FileSystem& files, Clock& clock, const std::string& storeDirectory,
                 std::string_view text, ByteView bytes);

}  // namespace ravo
