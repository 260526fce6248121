#pragma once

#include "server/Cli.h"

namespace ravo::server {

// `ravo-issuer serve`: the issuing server over HTTP on cpp-httplib, until SIGINT or SIGTERM.
Subcommand ServeSubcommand();
int RunServeCommand(const CommandArgs& args, CommandIo& io);

}  // namespace ravo::server
