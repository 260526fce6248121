// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace ravo::server {

inline constexpr std::string_view kProgramName = "ravo-issuer";
inline constexpr std::string_view kProgramVersion = RAVO_VERSION;

// Exit statuses shared by every command; a command may add its own (1 for a negative answer).
inline constexpr int kExitOk = 0;
inline constexpr int kExitUsage = 2;

// Where a command writes. The program passes the standard streams; tests pass string streams,
// so every command runs in-process under test.
struct CommandIo {
  std::ostream& out;
  std::ostream& err;
};

// The arguments after the command's name.
using CommandArgs = std::vector<std::string>;
using CommandHandler = std::function<int(const CommandArgs& args, CommandIo& io)>;

struct Subcommand {
  std::string name;
  std::string synopsis;  // the arguments, as shown after "ravo-issuer <name>"
  std::string summary;   // one line for the command overview
  std::string details;   // shown by "ravo-issuer <name> --help"; may be empty
  CommandHandler run;
};

// The whole command line after the program's name. Nothing, or an unknown command: the overview
// on err and kExitUsage. "--help", "-h" or "help": the overview on out and kExitOk. "--version":
// "ravo-issuer <version>" on out and kExitOk. "<command>
// --help" (or -h anywhere in its arguments): that command's help on out and kExitOk. Otherwise
// the command's own status.
int RunCli(const std::vector<Subcommand>& commands, const CommandArgs& args, CommandIo& io);

void PrintOverview(const std::vector<Subcommand>& commands, std::ostream& os);
void PrintCommandHelp(const Subcommand& command, std::ostream& os);

// "ravo-issuer <command>: <message>" on one line: how every command reports bad arguments.
int UsageError(std::string_view command, std::string_view message, CommandIo& io);

}  // namespace ravo::server
