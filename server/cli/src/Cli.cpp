// SPDX-License-Identifier: Apache-2.0
#include "server/Cli.h"

#include <algorithm>

namespace ravo::server {
namespace {

// The bare word "help" is not here; RunCli accepts it only as the first argument.
bool IsHelp(std::string_view arg) {
  return arg == "--help" || arg == "-h";
}

}  // namespace

void PrintOverview(const std::vector<Subcommand>& commands, std::ostream& os) {
  os << "Usage: " << kProgramName << " <command> [options]\n\n"
     << "The issuing side of RAVO tokens.\n\nCommands:\n";
  // Width of the longest name; each summary starts two spaces past it. With "otp" and "serve",
  // width is 5, "otp" gets 4 spaces and "serve" 2.
  std::size_t width = 0;
  for (const Subcommand& c : commands)
    width = std::max(width, c.name.size());
  for (const Subcommand& c : commands) {
    os << "  " << c.name << std::string(width - c.name.size() + 2, ' ') << c.summary << '\n';
  }
  os << "\nRun '" << kProgramName << " <command> --help' for a command's options, '" << kProgramName
     << " --version' (or -V) for the version.\n";
}

void PrintCommandHelp(const Subcommand& command, std::ostream& os) {
  os << "Usage: " << kProgramName << ' ' << command.name;
  if (!command.synopsis.empty())
    os << ' ' << command.synopsis;
  os << "\n\n" << command.summary << '\n';
  // Details are optional; the check below adds a final newline only when they lack one.
  if (!command.details.empty())
    os << '\n' << command.details;
  if (!command.details.empty() && command.details.back() != '\n')
    os << '\n';
}

// An empty command gives a program-level message: "ravo-issuer: unknown command 'x'" then "Try
// 'ravo-issuer --help'.". Always returns kExitUsage.
int UsageError(std::string_view command, std::string_view message, CommandIo& io) {
  io.err << kProgramName;
  if (!command.empty())
    io.err << ' ' << command;
  io.err << ": " << message << '\n';
  // One line for the mistake and where to read more, never the whole usage.
  io.err << "Try '" << kProgramName;
  if (!command.empty())
    io.err << ' ' << command;
  io.err << " --help'.\n";
  return kExitUsage;
}

int RunCli(const std::vector<Subcommand>& commands, const CommandArgs& args, CommandIo& io) {
  // Nothing asked at all: show what there is to ask.
  if (args.empty()) {
    PrintOverview(commands, io.err);
    return kExitUsage;
  }
  // Version and overview are recognised only as the first argument; "ravo-issuer otp --version"
  // goes to the otp command.
  if (args[0] == "--version" || args[0] == "-V") {
    io.out << kProgramName << ' ' << kProgramVersion << '\n';
    return kExitOk;
  }
  if (IsHelp(args[0]) || args[0] == "help") {
    PrintOverview(commands, io.out);
    return kExitOk;
  }
  const auto command = std::find_if(commands.begin(), commands.end(),
                                    [&](const Subcommand& c) { return c.name == args[0]; });
  if (command == commands.end()) {
    // A first argument beginning with a dash is reported as an option, anything else as a command.
    return UsageError(
        "",
        (args[0].starts_with("-") ? "unrecognized option '" : "unknown command '") + args[0] + "'",
        io);
  }
  const CommandArgs rest(args.begin() + 1, args.end());
  // Any -h or --help after the command wins over running it, even where it would be an option's
  // value, as in "otp --seed -h".
  if (std::any_of(rest.begin(), rest.end(), [](const std::string& a) { return IsHelp(a); })) {
    PrintCommandHelp(*command, io.out);
    return kExitOk;
  }
  return command->run(rest, io);
}

}  // namespace ravo::server
