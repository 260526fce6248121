// SPDX-License-Identifier: Apache-2.0
#include <iostream>
#include <vector>

#include "server/Cli.h"
#include "server/OtpCommand.h"
#include "server/ServeCommand.h"
#include "server/VerifyCommand.h"

int main(int argc, char** argv) {
  using namespace ravo::server;
  // One entry per subcommand; each lives in its own source file.
  const std::vector<Subcommand> commands = {
      OtpSubcommand(),
      ServeSubcommand(),
      VerifySubcommand(),
      UnlockSubcommand(),
  };
  const CommandArgs args(argv + (argc > 0 ? 1 : 0), argv + argc);
  CommandIo io{std::cout, std::cerr};
  return RunCli(commands, args, io);
}
