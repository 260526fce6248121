#pragma once

#include <string>
#include <string_view>

#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "server/Cli.h"

namespace ravo::server {

inline constexpr int kVerifyMaxCounter = 9;

// `ravo-issuer verify`: 0 and "valid" when the password is one the token with that serial shows
// at the minute or the minute before (counters 0 to 9); 1 and "invalid" otherwise; 2 for an
// unknown serial or bad arguments.
Subcommand VerifySubcommand();
int RunVerifyCommand(const CommandArgs& args, CommandIo& io, FileSystem& files, Clock& clock);

// The time text of the minute before `timeText` (YYYYMMDDhhmm, a real minute).
std::string PreviousMinute(std::string_view timeText);

}  // namespace ravo::server
