// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace ravo::http::testing {

using std::chrono::milliseconds;

// One reply as read off the wire. Header names in lower case.
struct WireResponse {
  int status = 0;
  std::string statusLine;
  std::map<std::string, std::string> headers;
  std::string body;

  std::string Header(const std::string& lowerName) const {
    const auto it = headers.find(lowerName);
    return it == headers.end() ? std::string() : it->second;
  }
};

// A blocking client connection with bounded waits; plain TCP here, TLS in TlsClient.
class ClientConnection {
 public:
  virtual ~ClientConnection() = default;

  virtual bool Send(std::string_view bytes) = 0;
  // Some bytes; 0 at the end of the stream or on an error, -1 when nothing came in `timeout`.
  virtual long ReadSome(char* into, std::size_t size, milliseconds timeout) = 0;

  // One reply: the head, and Content-Length's worth of body unless `headOnly`. Bytes after it
  // stay for the next call. Nothing when the connection ends or the time runs out first.
  std::optional<WireResponse> ReadResponse(milliseconds timeout = milliseconds(5000),
                                           bool headOnly = false);
  // Everything until the server closes; *closed says whether it did within `timeout`.
  std::string ReadUntilClose(milliseconds timeout, bool* closed = nullptr);

 protected:
  std::string pending_;
};

class RawClient : public ClientConnection {
 public:
  // A TCP connection from `from` (a loopback address: the server sees it as the peer) to
  // `to`:`port`. Nothing when it cannot connect.
  static std::unique_ptr<RawClient> Connect(const std::string& from, int port,
                                            const std::string& to = "127.0.0.1");
  ~RawClient() override;
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  bool Send(std::string_view bytes) override;
  long ReadSome(char* into, std::size_t size, milliseconds timeout) override;
  // True when the server has closed its side: the next read sees the end or a reset.
  bool PeerClosed(milliseconds timeout);

  int fd() const { return fd_; }

 private:
  explicit RawClient(int fd) : fd_(fd) {}
  int fd_;
};

// Parses one reply from the start of `text`; the bytes used in *used.
std::optional<WireResponse> ParseResponse(std::string_view text, bool headOnly, std::size_t* used);

// Raises the soft limit on open files to the hard one: the flood tests hold hundreds.
void RaiseOpenFileLimit();

}  // namespace ravo::http::testing
