// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "server/Cli.h"

namespace ravo::server {

// `ravo-issuer verify`: prints the result word ("valid", "invalid", "replayed", "locked",
// "unknown") and records it as the API does; exit 0 for valid, 1 for any other result, 2 for an
// error (bad arguments, no database, the wrong master key).
Subcommand VerifySubcommand();
int RunVerifyCommand(const CommandArgs& args, CommandIo& io, FileSystem& files, Clock& clock);

// `ravo-issuer unlock`: clears a token's lock and failure count; prints "unlocked" (exit 0) or
// "unknown" (exit 1); 2 for an error.
Subcommand UnlockSubcommand();
int RunUnlockCommand(const CommandArgs& args, CommandIo& io, FileSystem& files);

}  // namespace ravo::server
