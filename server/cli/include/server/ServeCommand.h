// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "server/Cli.h"

namespace ravo::server {

// `ravo-issuer serve`: the issuing server over HTTP (our own event-driven front, HttpServer),
// until SIGINT or SIGTERM.
Subcommand ServeSubcommand();
int RunServeCommand(const CommandArgs& args, CommandIo& io);

}  // namespace ravo::server
