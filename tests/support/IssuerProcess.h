// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <sys/types.h>
#include <cstdint>
#include <string>
#include <vector>

namespace ravo::testing {

// The path of a program built next to the tests (RAVO_BIN_DIR comes from the test's target).
inline std::string BuiltProgram(const std::string& name) {
#ifdef RAVO_BIN_DIR
  return std::string(RAVO_BIN_DIR) + "/" + name;
#else
  return name;
#endif
}

struct ProgramResult {
  int exitCode = -1;  // -1 when it did not exit normally
  std::string out;
  std::string err;
};

// Runs a program to its end with no input and collects what it printed.
ProgramResult RunProgram(const std::vector<std::string>& argv);

// `<program> serve --port 0 ...` (the issuer) running in the background on a loopback port, its
// operators' port also the system's pick unless the test names one. The constructor waits for
// its "listening on ADDR:PORT" line (and the operators' port's); Stop() (or the destructor) sends
// SIGTERM and waits.
class IssuerProcess {
 public:
  // `errPath`, when given, receives the server's standard error (its log).
  IssuerProcess(const std::string& program, std::vector<std::string> extraArgs,
                const std::string& errPath = "");
  ~IssuerProcess();
  IssuerProcess(const IssuerProcess&) = delete;
  IssuerProcess& operator=(const IssuerProcess&) = delete;

  bool running() const { return pid_ > 0 && port_ != 0; }
  pid_t pid() const { return pid_; }
  std::uint16_t port() const { return port_; }
  // The operators' port (/metrics, /healthz); 0 when it is off.
  std::uint16_t adminPort() const { return adminPort_; }
  const std::string& listeningLine() const { return line_; }
  std::string Url() const;
  // The exit status after SIGTERM (-1 when it did not exit normally).
  int Stop();

 private:
  pid_t pid_ = -1;
  int outFd_ = -1;
  std::uint16_t port_ = 0;
  std::uint16_t adminPort_ = 0;
  std::string line_;
  int status_ = -1;
};

}  // namespace ravo::testing
