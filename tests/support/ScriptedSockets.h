// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MemoryStream.h"
#include "platform/Net.h"

namespace ravo::testing {

// One scripted connection: refused with `error`, or a MemoryStream playing `reply`.
struct ScriptedConnection {
  bool refused = false;
  int error = 0;
  std::string reply;
  std::size_t chunk = 4096;
  bool failAtEnd = false;
  bool sendFails = false;
  bool tlsRefused = false;  // connects, but its TLS handshake fails
};

// What a scripted TLS layer does with a secured stream: the request goes into its own log, never
// onto the plain stream; the reply comes from the plain stream's script.
class ScriptedTlsStream : public Stream {
 public:
  ScriptedTlsStream(std::unique_ptr<Stream> plain, std::shared_ptr<StreamLog> log)
      : plain_(std::move(plain)), log_(std::move(log)) {}
  ~ScriptedTlsStream() override { log_->closed = true; }
  bool Send(const void* data, std::size_t size) override {
    log_->sent.append(static_cast<const char*>(data), size);
    return true;
  }
  long Receive(void* buffer, std::size_t size) override { return plain_->Receive(buffer, size); }

 private:
  std::unique_ptr<Stream> plain_;
  std::shared_ptr<StreamLog> log_;
};

// A socket layer whose connections follow a script, one entry per Connect in order; records what
// the client asked for. Connections beyond the script are refused with error 111.
class ScriptedSockets : public SocketLayer {
 public:
  struct ConnectCall {
    std::uint32_t address;
    std::uint16_t port;
  };

  bool startupResult = true;
  int startups = 0;
  int startupsSucceeded = 0;
  int cleanups = 0;
  std::map<std::string, std::uint32_t> names;  // what Resolve knows
  std::vector<std::string> resolved;           // every name asked for
  std::vector<ConnectCall> connects;
  std::deque<ScriptedConnection> script;
  std::vector<std::shared_ptr<StreamLog>> logs;  // one per stream handed out
  // Set: StartTls secures streams (ScriptedTlsStream); clear: it refuses as a layer without TLS.
  bool tlsAvailable = false;
  std::vector<std::string> tlsHosts;                // every host StartTls was asked for
  std::vector<std::shared_ptr<StreamLog>> tlsLogs;  // one per stream secured

  void AddRefused(int error) {
    ScriptedConnection c;
    c.refused = true;
    c.error = error;
    script.push_back(std::move(c));
  }
  void AddTlsRefused() {
    ScriptedConnection c;
    c.tlsRefused = true;
    script.push_back(std::move(c));
  }
  void AddReply(std::string reply, bool failAtEnd = false, bool sendFails = false) {
    ScriptedConnection c;
    c.reply = std::move(reply);
    c.failAtEnd = failAtEnd;
    c.sendFails = sendFails;
    script.push_back(std::move(c));
  }

  bool Startup() override {
    ++startups;
    if (startupResult)
      ++startupsSucceeded;
    return startupResult;
  }
  void Cleanup() override { ++cleanups; }

  std::optional<std::uint32_t> Resolve(const std::string& host) override {
    resolved.push_back(host);
    const auto it = names.find(host);
    if (it == names.end())
      return std::nullopt;
    return it->second;
  }

  std::unique_ptr<Stream> Connect(std::uint32_t address, std::uint16_t port,
                                  int* lastError) override {
    connects.push_back({address, port});
    if (script.empty()) {
      *lastError = 111;
      return nullptr;
    }
    ScriptedConnection c = std::move(script.front());
    script.pop_front();
    if (c.refused) {
      *lastError = c.error;
      return nullptr;
    }
    auto log = std::make_shared<StreamLog>();
    logs.push_back(log);
    lastTlsRefused_ = c.tlsRefused;
    return std::make_unique<MemoryStream>(std::move(c.reply), log, c.chunk, c.failAtEnd,
                                          c.sendFails);
  }

  std::unique_ptr<Stream> StartTls(std::unique_ptr<Stream> plain, const std::string& host,
                                   int* lastError) override {
    tlsHosts.push_back(host);
    if (!tlsAvailable || lastTlsRefused_)
      return SocketLayer::StartTls(std::move(plain), host, lastError);
    auto log = std::make_shared<StreamLog>();
    tlsLogs.push_back(log);
    return std::make_unique<ScriptedTlsStream>(std::move(plain), log);
  }

 private:
  bool lastTlsRefused_ = false;
};

// The handset's data connection, with a switch for a network that never comes up.
class FakeDataConnection : public DataConnection {
 public:
  bool available = true;
  int establishes = 0;
  int established = 0;
  int releases = 0;
  int lastTimeout = 0;

  bool Establish(int timeoutMillis) override {
    ++establishes;
    lastTimeout = timeoutMillis;
    if (available)
      ++established;
    return available;
  }
  void Release() override { ++releases; }
};

}  // namespace ravo::testing
