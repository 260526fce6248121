// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "server/Cli.h"
#include "server/CommandOptions.h"

namespace ravo::server {
namespace {

// What one RunCli call returned and wrote to each stream.
struct CliRun {
  int status;
  std::string out;
  std::string err;
};

class CliTest : public ::testing::Test {
 protected:
  CliTest() {
    // Two stand-in commands, to show that dispatch goes by name and passes the rest along.
    commands_.push_back({"alpha", "--x N", "first command", "  --x N   a number\n",
                         [this](const CommandArgs& args, CommandIo& io) {
                           // Records the arguments alpha received, so tests can tell whether it
                           // ran and with what; it stays empty if alpha never ran.
                           alphaArgs_ = args;
                           io.out << "alpha ran\n";
                           return 0;
                         }});
    // beta writes to the error stream and returns 1, to show that a command's own status passes
    // through.
    commands_.push_back({"beta", "", "second command", "", [](const CommandArgs&, CommandIo& io) {
                           io.err << "beta failed\n";
                           return 1;
                         }});
  }

  // Runs the dispatcher on fresh string streams, so each call's output is kept apart from the
  // last.
  CliRun Cli(const CommandArgs& args) {
    std::ostringstream out, err;
    CommandIo io{out, err};
    const int status = RunCli(commands_, args, io);
    return {status, out.str(), err.str()};
  }

  std::vector<Subcommand> commands_;
  CommandArgs alphaArgs_;
};

TEST_F(CliTest, NoArgumentsShowsUsageOnStandardErrorWithStatus2) {
  const CliRun run = Cli({});
  // 2 marks a usage error: the usage goes to standard error and nothing to standard output.
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find("Usage: ravo-issuer <command>"), std::string::npos) << run.err;
  // Command names are padded to one column: alpha, five letters, gets two spaces and beta, four,
  // gets three, so both descriptions start at column 7.
  EXPECT_NE(run.err.find("alpha  first command"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("beta   second command"), std::string::npos) << run.err;
}

TEST_F(CliTest, HelpShowsUsageOnStandardOutputWithStatus0) {
  for (const char* help : {"--help", "-h", "help"}) {
    SCOPED_TRACE(help);
    const CliRun run = Cli({help});
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("Usage: ravo-issuer <command>"), std::string::npos) << run.out;
    EXPECT_EQ(run.err, "");
    // Checked after each of the three spellings, since the same fixture serves the whole loop.
    EXPECT_TRUE(alphaArgs_.empty()) << "no command may run";
  }
}

TEST_F(CliTest, UnknownCommandIsRefusedWithStatus2) {
  const CliRun run = Cli({"gamma", "--x", "1"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "ravo-issuer: unknown command 'gamma'\nTry 'ravo-issuer --help'.\n");
  EXPECT_TRUE(alphaArgs_.empty());

  // An option before any command is refused as unrecognized, with the same hint line.
  const CliRun option = Cli({"--bogus"});
  EXPECT_EQ(option.status, 2);
  EXPECT_EQ(option.err, "ravo-issuer: unrecognized option '--bogus'\nTry 'ravo-issuer --help'.\n");
}

TEST_F(CliTest, VersionHasAShortForm) {
  for (const char* version : {"--version", "-V"}) {
    const CliRun run = Cli({version});
    EXPECT_EQ(run.status, 0) << version;
    EXPECT_TRUE(run.out.starts_with("ravo-issuer ")) << run.out;
    EXPECT_EQ(run.err, "");
  }
}

TEST(IssuerOptionsTest, ReadsOptionsAsTheTokenDoesAndKeepsRepeatableOnesInOrder) {
  // Each option has a name, short form, value name and help text; one with a value name takes an
  // argument, while `flag`, without one, takes none. As the cases below show, the first flag makes
  // --data required and the second lets --trusted-proxy repeat.
  const CommandOption options[] = {
      {{"port", 0, "N", ""}},
      {{"data", 0, "DIR", ""}, true},
      {{"trusted-proxy", 0, "CIDR", ""}, false, true},
      {{"flag", 0, "", ""}},
  };
  std::string error;
  // Both argument forms are read: --port=0 joins name and value with '=', while --data takes the
  // next argument whole, '=' included. --trusted=::1 is taken as the abbreviated --trusted-proxy.
  const auto parsed = ParseCommandOptions({"--port=0", "--data", "/tmp/d=x", "--flag",
                                           "--trusted-proxy", "10.0.0.0/8", "--trusted=::1"},
                                          options, &error);
  ASSERT_TRUE(parsed) << error;
  EXPECT_EQ(parsed->Get("port"), "0");
  EXPECT_EQ(parsed->Get("data"), "/tmp/d=x");
  EXPECT_TRUE(parsed->Has("flag"));
  EXPECT_FALSE(parsed->Has("absent"));
  // A repeatable option keeps every value in the order given.
  EXPECT_EQ(parsed->All("trusted-proxy"), (std::vector<std::string>{"10.0.0.0/8", "::1"}));

  struct Case {
    CommandArgs args;
    const char* error;
  };
  // Each refusal is matched by part of its message; the last case has --data with nothing after
  // it.
  const Case refused[] = {
      {{"--data", "d", "--flag=1"}, "'--flag' doesn't allow an argument"},
      {{"--data", "d", "--bogus=1"}, "'--bogus'"},
      {{"--data", "d", "--port", "1", "--port", "2"}, "option --port given more than once"},
      {{"--port", "1"}, "missing option --data"},
      {{"--data", "d", "stray"}, "unexpected argument 'stray'"},
      {{"--data"}, "--data"},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    EXPECT_FALSE(ParseCommandOptions(c.args, options, &error));
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

TEST_F(CliTest, DispatchesByNameWithTheRemainingArguments) {
  const CliRun alpha = Cli({"alpha", "--x", "7"});
  EXPECT_EQ(alpha.status, 0);
  EXPECT_EQ(alpha.out, "alpha ran\n");
  // The command name is removed; alpha receives only what came after it.
  EXPECT_EQ(alphaArgs_, (CommandArgs{"--x", "7"}));

  const CliRun beta = Cli({"beta"});
  EXPECT_EQ(beta.status, 1) << "a command's own status is the program's";
  EXPECT_EQ(beta.err, "beta failed\n");
}

TEST_F(CliTest, CommandHelpInsteadOfRunning) {
  // --help anywhere among a command's arguments shows that command's usage and option help instead
  // of running it.
  const CliRun run = Cli({"alpha", "--x", "7", "--help"});
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(alphaArgs_.empty()) << "the command must not run";
  EXPECT_NE(run.out.find("Usage: ravo-issuer alpha --x N"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("  --x N   a number"), std::string::npos) << run.out;
}

// The installed program, run once end to end through a shell.
struct ProgramRun {
  int status = -1;
  std::string out;
};

// Runs the installed issuer through the shell with `arguments` as written, so redirections in them
// apply, and collects what reaches the pipe; `status` stays -1 if the pipe cannot be opened or the
// program did not exit normally.
ProgramRun RunIssuer(const std::string& arguments) {
  const std::string command = std::string(RAVO_BIN_DIR) + "/ravo-issuer " + arguments;
  ProgramRun run;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr)
    return run;
  std::array<char, 256> buffer;
  // fgets reads at most 255 characters at a time; longer lines arrive in pieces and are joined.
  while (std::fgets(buffer.data(), buffer.size(), pipe) != nullptr)
    run.out += buffer.data();
  const int raw = pclose(pipe);
  // pclose returns a wait status, which is decoded into the exit code.
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return run;
}

TEST(IssuerProgramTest, OtpCommandEndToEnd) {
  // A fixed seed, hardware info, time and counter must give this exact password on standard
  // output, followed by a newline.
  const ProgramRun ok = RunIssuer(
      "otp --seed "
      "de032ed0f69b53f5b4a1ccd3896491571ffec8c9cdc2a0e5b6512ebbfc9f837b"
      "3511a07430f1a40bf1b16c559dd54142639013fe7dd0302e573c893b5d9e55af"
      " --hwinfo a1b2c3d4e500778899aabbccddeef001 --time 201202292010 --counter 1 2>&1");
  EXPECT_EQ(ok.status, 0);
  EXPECT_EQ(ok.out, "76413241\n");

  // 2>&1 >/dev/null first points standard error at the pipe, then discards standard output, so
  // only the error message is captured; a bad seed is a usage error with status 2.
  const ProgramRun bad = RunIssuer("otp --seed 00 2>&1 >/dev/null");
  EXPECT_EQ(bad.status, 2);
  EXPECT_TRUE(bad.out.starts_with("ravo-issuer otp: ")) << bad.out;

  // With no command the overview goes to standard error, captured the same way, and must mention
  // the otp command.
  const ProgramRun none = RunIssuer("2>&1 >/dev/null");
  EXPECT_EQ(none.status, 2);
  EXPECT_NE(none.out.find("otp"), std::string::npos) << "the overview lists the command";

  // Help goes to standard output; standard error is dropped.
  const ProgramRun help = RunIssuer("--help 2>/dev/null");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("otp"), std::string::npos);
}

}  // namespace
}  // namespace ravo::server
