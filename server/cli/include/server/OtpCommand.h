// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "server/Cli.h"

namespace ravo::server {

// `ravo-issuer otp`: the password a token shows for a seed, hardware value, UTC minute and
// generation counter, printed as eight digits and a newline.
Subcommand OtpSubcommand();
int RunOtpCommand(const CommandArgs& args, CommandIo& io);

}  // namespace ravo::server
