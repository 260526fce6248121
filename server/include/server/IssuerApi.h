// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <optional>
#include <string>

#include "platform/Clock.h"
#include "server/Activity.h"
#include "server/ConnectionPool.h"
#include "server/HttpMessage.h"
#include "server/IssuingService.h"
#include "server/Vault.h"

namespace ravo::server {

inline constexpr char kVerifyPath[] = "/RAVO/verify";
inline constexpr char kHealthPath[] = "/healthz";
inline constexpr char kMetricsPath[] = "/metrics";

// Everything the HTTP side of `serve` answers with.
struct IssuerApi {
  IssuingService& service;
  ConnectionPool& db;
  const Vault& vault;
  Clock& clock;
  ActivityLog& log;
  const Metrics& metrics;
  std::optional<std::string> apiKey;  // the verify API answers only when set

  HttpResponse Handle(const HttpRequest& request);

 private:
  HttpResponse Verify(const HttpRequest& request);
  HttpResponse Health();
  HttpResponse MetricsText();
};

// True when the header is "Bearer <key>"; compared in constant time.
bool BearerMatches(std::string_view authorization, std::string_view key);

// "{"result":"..."}" with the clock hint when there is one.
std::string VerifyJson(const VerifyOutcome& outcome);

}  // namespace ravo::server
