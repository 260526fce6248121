// SPDX-License-Identifier: Apache-2.0
#include "server/IssuerApi.h"

#include "crypto/Secure.h"
#include "crypto/Sha.h"
#include "issue/Form.h"
#include "issue/KeyExchange.h"
#include "server/Verifier.h"

namespace ravo::server {
namespace {

// The servlet's replies go out under this type, with the body exactly as the issuing service
// produced it.
constexpr char kFormType[] = "application/x-www-form-urlencoded";
constexpr char kJsonType[] = "application/json";

// Plain-text reply with no extra headers; the body is sent as given, so each caller adds its own
// line break (Health's "ok" has none).
HttpResponse Text(int status, std::string body) {
  return HttpResponse{status, "text/plain; charset=utf-8", std::move(body), {}};
}

// Every JSON reply ends in a newline, added here, so callers build only the object.
HttpResponse Json(int status, std::string body) {
  return HttpResponse{status, kJsonType, std::move(body) + "\n", {}};
}

// The message goes between the quotes as is, with no escaping; every caller in this file passes a
// fixed text.
HttpResponse JsonError(int status, std::string_view message) {
  return Json(status, "{\"error\": \"" + std::string(message) + "\"}");
}

}  // namespace

// True only for "Bearer " in any letter case followed by exactly the key: "bearer abc" matches the
// key "abc", but "Bearer  abc" does not, since the second space becomes part of the given key. An
// empty key never matches.
bool BearerMatches(std::string_view authorization, std::string_view key) {
  constexpr std::string_view kScheme = "Bearer ";
  if (key.empty() || authorization.size() < kScheme.size())
    return false;
  // Case-insensitive scheme, as HTTP has it.
  for (std::size_t i = 0; i < kScheme.size(); ++i) {
    const char a = authorization[i];
    const char b = kScheme[i];
    // OR-ing 0x20 turns ASCII capitals into small letters, so 'B' (0x42) and 'b' (0x62) compare
    // equal; the trailing space is 0x20 on both sides.
    if ((a | 0x20) != (b | 0x20))
      return false;
  }
  const std::string_view given = authorization.substr(kScheme.size());
  // Digests of both, so neither the content nor the length of the key shows in the timing.
  std::uint8_t a[kSha512Size];
  std::uint8_t b[kSha512Size];
  Sha512Digest(given.data(), given.size(), a);
  Sha512Digest(key.data(), key.size(), b);
  return DigestEqual(a, b, kSha512Size);
}

// The offset appears only when it is set: {"result": "valid", "clock_offset_minutes": -2} with
// one, {"result": "valid"} without.
std::string VerifyJson(const VerifyOutcome& outcome) {
  std::string json = "{\"result\": \"" + std::string(ResultWord(outcome.result)) + "\"";
  if (outcome.clockOffsetMinutes)
    json += ", \"clock_offset_minutes\": " + std::to_string(*outcome.clockOffsetMinutes);
  return json + "}";
}

namespace {

// HEAD is routed like GET, so the same response is built for both.
bool IsRead(const HttpRequest& request) {
  return request.method == "GET" || request.method == "HEAD";
}

HttpResponse NotAllowed(std::string_view allow) {
  HttpResponse response = Text(405, "Method Not Allowed\n");
  response.headers.emplace_back("Allow", std::string(allow));
  return response;
}

}  // namespace

// Routes by exact path. The servlet and health paths accept only reads, verify only POST, and any
// other path gets 404.
HttpResponse IssuerApi::HandlePublic(const HttpRequest& request) {
  if (request.path == kServletPath) {
    if (!IsRead(request))
      return NotAllowed("GET, HEAD");
    // A form type is never compressed, whatever the token says it accepts.
    return HttpResponse{
        200, kFormType, parts_.service.Handle(request.query, request.peer, request.peerGroup), {}};
  }
  // Without a configured API key the verify path falls through to the 404 below, like any unknown
  // path.
  if (request.path == kVerifyPath && parts_.apiKey) {
    if (request.method != "POST") {
      HttpResponse refusal = JsonError(405, "use POST");
      refusal.headers.emplace_back("Allow", "POST");
      return refusal;
    }
    return Verify(request);
  }
  if (request.path == kHealthPath)
    return IsRead(request) ? Health() : NotAllowed("GET, HEAD");
  return Text(404, "Not Found\n");
}

HttpResponse IssuerApi::HandleAdmin(const HttpRequest& request) {
  if (request.path == kHealthPath)
    return IsRead(request) ? Health() : NotAllowed("GET, HEAD");
  if (request.path == kMetricsPath)
    return IsRead(request) ? MetricsText() : NotAllowed("GET, HEAD");
  return Text(404, "Not Found\n");
}

// The order matters. The failure budget is checked before the key, so a client that has used it up
// gets 429 even with the right key. Only a wrong key spends budget, and the body is parsed only
// after the key matched.
HttpResponse IssuerApi::Verify(const HttpRequest& request) {
  // A client that keeps guessing keys is answered without a check until its budget refills.
  const std::int64_t now = parts_.clock.UnixMillis();
  if (keyFailures_.Exhausted(request.peerGroup, now)) {
    parts_.log.ApiKeyRefused("too_many_wrong_keys", request.peer);
    HttpResponse refusal = JsonError(429, "too many wrong API keys; try again later");
    refusal.headers.emplace_back("Retry-After", "60");
    return refusal;
  }
  if (!BearerMatches(request.Header("authorization"), *parts_.apiKey)) {
    // A malformed body after a correct key spends nothing; only this branch counts against the
    // client's group.
    keyFailures_.Spend(request.peerGroup, now);
    parts_.log.ApiKeyRefused("wrong_api_key", request.peer);
    HttpResponse refusal = JsonError(401, "missing or wrong API key");
    refusal.headers.emplace_back("WWW-Authenticate", "Bearer");
    return refusal;
  }
  // A body written by hand or from a file may end in a line break.
  std::string_view body = request.body;
  // "serial=12-34&otp=12345678\r\n" is cut back to end at "12345678" before parsing; line breaks
  // inside the body are kept.
  while (!body.empty() && (body.back() == '\n' || body.back() == '\r'))
    body.remove_suffix(1);
  const auto form = ParseQuery(body);
  const auto serialText = form.find("serial");
  const auto otp = form.find("otp");
  if (serialText == form.end() || otp == form.end())
    return JsonError(400, "the body must be serial=SN&otp=DIGITS");
  const std::optional<std::string> serial = NormalizeSerial(serialText->second);
  if (!serial)
    return JsonError(400, "the serial must be digits, with or without dashes or spaces");
  if (!IsPasswordText(otp->second))
    return JsonError(400, "the password must be eight digits");

  // Whole minutes since the epoch, rounded down: now = 125000 gives minute 2.
  const std::int64_t minute = now / 60'000;
  VerifyOutcome outcome;
  {
    // The lease lives only in this block, so the connection goes back to the pool before logging
    // and building the reply.
    const auto lease = parts_.db.Acquire();
    outcome = VerifyPassword(*lease, parts_.vault, *serial, otp->second, minute);
  }
  parts_.log.Verified(*serial, outcome.service, outcome.result, request.peer);
  // An error result is logged like any other before it becomes a 503.
  if (outcome.result == VerifyResult::kError)
    return JsonError(503, "the database did not answer");
  return Json(200, VerifyJson(outcome));
}

// The pool wait and the heartbeat share kHealthBudgetMillis, so a busy pool and a slow write each
// give 503 within that budget.
HttpResponse IssuerApi::Health() {
  const std::chrono::milliseconds budget{kHealthBudgetMillis};
  // Healthy means the database takes a durable write now: reads can go on long after the disk
  // filled or while another process holds the write lock.
  std::optional<ConnectionPool::Lease> lease = parts_.db.TryAcquireFor(budget);
  if (!lease)
    return Text(503, "unavailable: every database connection is busy\n");
  std::string error;
  if (!(*lease)->Heartbeat(parts_.clock.UnixMillis(), kHealthBudgetMillis, &error)) {
    // Control characters such as a newline in a driver's message become spaces, so the reply stays
    // one line.
    for (char& c : error) {
      if (static_cast<unsigned char>(c) < 0x20)
        c = ' ';
    }
    return Text(503, "unavailable: the database takes no writes: " + error + "\n");
  }
  return Text(200, "ok");
}

HttpResponse IssuerApi::MetricsText() {
  // The content type of the Prometheus text exposition format, version 0.0.4.
  return HttpResponse{200, "text/plain; version=0.0.4; charset=utf-8", parts_.metrics.Render(), {}};
}

}  // namespace ravo::server
