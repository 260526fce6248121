// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "server/Cli.h"

namespace ravo::server {

// `ravo-issuer serve`: the issuing server on the HTTP front (and an operators' port), until
// SIGINT or SIGTERM.
Subcommand ServeSubcommand();
int RunServeCommand(const CommandArgs& args, CommandIo& io);

}  // namespace ravo::server
