// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "platform/Bytes.h"
#include "platform/Random.h"

namespace ravo::testing {

struct HttpReply {
  int status = 0;                              // 0: no reply (refused, reset, timed out)
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
};

// A loopback connection to 127.0.0.1:port from `from` (any 127.x address: Linux routes all of
// 127/8 to lo, so each acts as a client of its own); sends give up after 2 s. -1 on failure.
int ConnectFrom(const std::string& from, std::uint16_t port);

// One HTTP/1.1 request ("Connection: close" unless `headers` name one) over a fresh loopback
// connection from `from` (any 127.x address), read to the server's close; gives up after
// `timeoutMillis`.
HttpReply HttpRequestTo(std::uint16_t port, const std::string& method, const std::string& target,
                        const std::string& body = "",
                        const std::map<std::string, std::string>& headers = {},
                        const std::string& from = "127.0.0.1", int timeoutMillis = 10'000);

// The token's side of a whole exchange: ClientHello to `helloPort`, ClientNonce to `noncePort`
// (another process may finish it).
struct Exchange {
  std::string helloReply;
  std::string nonceReply;
  std::string serial;  // OtpSN, when issued
  Bytes seed;          // the seed the token derived
  std::uint8_t hw[16] = {};
};
Exchange RunExchange(std::uint16_t helloPort, std::uint16_t noncePort, const std::string& service,
                     RandomSource& random, const std::string& from = "127.0.0.1");

// A reply value of a form-encoded body (not decoded), or nothing.
std::optional<std::string> FormValue(const std::string& body, const std::string& key);

// The token's password for the seed at a UTC minute (minutes since the epoch).
std::string PasswordAt(const Exchange& token, std::int64_t minute, int counter = 0);
std::int64_t NowMinute();
// The current minute, first waiting for the next one when fewer than `seconds` are left of this
// one: a test that compares minutes with the server's must not straddle a minute's end.
std::int64_t NowMinuteWithRoom(int seconds);

}  // namespace ravo::testing
