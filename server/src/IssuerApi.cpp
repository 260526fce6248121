// SPDX-License-Identifier: Apache-2.0
#include "server/IssuerApi.h"

#include "crypto/Secure.h"
#include "crypto/Sha.h"
#include "issue/Form.h"
#include "issue/KeyExchange.h"
#include "server/Verifier.h"

namespace ravo::server {
namespace {

constexpr char kFormType[] = "application/x-www-form-urlencoded";
constexpr char kJsonType[] = "application/json";

HttpResponse Text(int status, std::string body) {
  return HttpResponse{status, "text/plain; charset=utf-8", std::move(body), {}};
}

HttpResponse Json(int status, std::string body) {
  // Appends a newline to every JSON body.
  return HttpResponse{status, kJsonType, std::move(body) + "\n", {}};
}

HttpResponse JsonError(int status, std::string_view message) {
  // The message goes between the quotes as it is, so callers pass fixed text.
  return Json(status, "{\"error\": \"" + std::string(message) + "\"}");
}

}  // namespace

bool BearerMatches(std::string_view authorization, std::string_view key) {
  constexpr std::string_view kScheme = "Bearer ";
  // An empty key never matches, so "Bearer " followed by nothing cannot pass.
  if (key.empty() || authorization.size() < kScheme.size())
    return false;
  // Case-insensitive scheme, as HTTP has it.
  for (std::size_t i = 0; i < kScheme.size(); ++i) {
    const char a = authorization[i];
    const char b = kScheme[i];
    // OR with 0x20 folds ASCII upper case to lower case and leaves the space unchanged, so "bearer
    // " and "BEARER " both pass.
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

std::string VerifyJson(const VerifyOutcome& outcome) {
  std::string json = "{\"result\": \"" + std::string(ResultWord(outcome.result)) + "\"";
  if (outcome.clockOffsetMinutes)
    json += ", \"clock_offset_minutes\": " + std::to_string(*outcome.clockOffsetMinutes);
  return json + "}";
}

HttpResponse IssuerApi::Handle(const HttpRequest& request) {
  const auto only = [&](std::string_view method) { return request.method == method; };
  // Only GET is allowed. The service's form-encoded text is returned with status 200.
  if (request.path == kServletPath) {
    if (!only("GET"))
      return Text(405, "Method Not Allowed\n");
    // A form type is never compressed, whatever the token says it accepts.
    return HttpResponse{200, kFormType, service.Handle(request.query, request.peerGroup), {}};
  }
  // With no API key the verify path does not exist and falls through to 404.
  if (request.path == kVerifyPath && apiKey) {
    if (request.method != "POST")
      return JsonError(405, "use POST");
    return Verify(request);
  }
  if (request.path == kHealthPath)
    return only("GET") ? Health() : Text(405, "Method Not Allowed\n");
  if (request.path == kMetricsPath)
    return only("GET") ? MetricsText() : Text(405, "Method Not Allowed\n");
  return Text(404, "Not Found\n");
}

HttpResponse IssuerApi::Verify(const HttpRequest& request) {
  // apiKey is set here, because Handle routes to Verify only in that case.
  if (!BearerMatches(request.Header("authorization"), *apiKey)) {
    HttpResponse refusal = JsonError(401, "missing or wrong API key");
    refusal.headers.emplace_back("WWW-Authenticate", "Bearer");
    return refusal;
  }
  // A body written by hand or from a file may end in a line break.
  std::string_view body = request.body;
  // Only trailing CR and LF are removed. Other whitespace stays in the form values.
  while (!body.empty() && (body.back() == '\n' || body.back() == '\r'))
    body.remove_suffix(1);
  const auto form = ParseQuery(body);
  const auto serialText = form.find("serial");
  const auto otp = form.find("otp");
  // Fields other than serial and otp are ignored.
  if (serialText == form.end() || otp == form.end())
    return JsonError(400, "the body must be serial=SN&otp=DIGITS");
  const std::optional<std::string> serial = NormalizeSerial(serialText->second);
  if (!serial)
    return JsonError(400, "the serial must be digits, with or without dashes or spaces");
  if (!IsPasswordText(otp->second))
    return JsonError(400, "the password must be eight digits");

  // Whole minutes since the Unix epoch, by integer division.
  const std::int64_t minute = clock.UnixMillis() / 60'000;
  const auto lease = db.Acquire();
  const VerifyOutcome outcome = VerifyPassword(*lease, vault, *serial, otp->second, minute);
  // Logged before the error check, so database failures are recorded too.
  log.Verified(*serial, outcome.service, outcome.result, request.peer);
  if (outcome.result == VerifyResult::kError)
    return JsonError(503, "the database did not answer");
  return Json(200, VerifyJson(outcome));
}

HttpResponse IssuerApi::Health() {
  const auto lease = db.Acquire();
  return lease->Ping() ? Text(200, "ok") : Text(503, "unavailable");
}

HttpResponse IssuerApi::MetricsText() {
  std::optional<std::size_t> open;
  {
    const auto lease = db.Acquire();
    // The lease lives only in this block, so the connection is returned before rendering.
    open = lease->CountOpenSessions(clock.UnixMillis());
  }
  // A failed count shows as -1 rather than as a plausible number.
  return HttpResponse{200,
                      "text/plain; version=0.0.4; charset=utf-8",
                      metrics.Render(open ? static_cast<std::int64_t>(*open) : -1),
                      {}};
}

}  // namespace ravo::server
