// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/Clock.h"
#include "server/Activity.h"
#include "server/ClientBudget.h"
#include "server/ConnectionPool.h"
#include "server/HttpMessage.h"
#include "server/IssuingService.h"
#include "server/Vault.h"
#include "server/Verifier.h"

namespace ravo::server {

using http::HttpRequest;
using http::HttpResponse;

inline constexpr char kVerifyPath[] = "/RAVO/verify";
inline constexpr char kHealthPath[] = "/healthz";
inline constexpr char kMetricsPath[] = "/metrics";

// Wrong API keys one client may send per minute before it is answered 429 without a check.
inline constexpr int kApiKeyFailuresPerMinute = 10;
// How long /healthz may wait for the database before it answers 503.
inline constexpr int kHealthBudgetMillis = 1000;

struct IssuerApiParts {
  IssuingService& service;
  ConnectionPool& db;
  const Vault& vault;
  Clock& clock;
  ActivityLog& log;
  const Metrics& metrics;
  std::optional<std::string> apiKey;  // the verify API answers only when set
};

// Everything the HTTP side of `serve` answers with: the public port (the exchange, the verify
// API, /healthz) and the operators' port (/healthz, /metrics).
class IssuerApi {
 public:
  explicit IssuerApi(IssuerApiParts parts)
      : parts_(std::move(parts)), keyFailures_(kApiKeyFailuresPerMinute) {}

  HttpResponse HandlePublic(const HttpRequest& request);
  HttpResponse HandleAdmin(const HttpRequest& request);

 private:
  HttpResponse Verify(const HttpRequest& request);
  HttpResponse Health();
  HttpResponse MetricsText();

  IssuerApiParts parts_;
  ClientBudget keyFailures_;
};

// True when the header is "Bearer <key>"; compared in constant time.
bool BearerMatches(std::string_view authorization, std::string_view key);

// "{"result":"..."}" with the clock hint when there is one.
std::string VerifyJson(const VerifyOutcome& outcome);

}  // namespace ravo::server
