// SPDX-License-Identifier: Apache-2.0
#include "server/ProxyHeader.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <vector>

namespace ravo::http {
namespace {

using Status = ProxyHeader::Status;

constexpr std::string_view kV1Prefix = "PROXY ";
// The explicit length is needed because the signature contains a NUL byte, which would otherwise
// end the literal early.
constexpr std::string_view kV2Signature("\r\n\r\n\0\r\nQUIT\n", 12);

// A result carrying only a status, with every other field at its default.
ProxyHeader Result(Status status) {
  ProxyHeader header;
  header.status = status;
  return header;
}

// True when `bytes` and `prefix` agree on their common length.
bool StartsAlike(std::string_view bytes, std::string_view prefix) {
  // Lets a read shorter than the prefix count as a possible start. "PRO" agrees with "PROXY ", so
  // the caller asks for more bytes instead of passing the connection through.
  const std::size_t n = std::min(bytes.size(), prefix.size());
  return bytes.substr(0, n) == prefix.substr(0, n);
}

// Every single space separates, so two spaces in a row give an empty part, which then fails the
// part count or the address and port checks.
std::vector<std::string_view> SplitSpaces(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t space = text.find(' ', start);
    // When no space is left, find returns npos and substr takes the rest, so the last part is
    // always pushed.
    parts.push_back(text.substr(start, space - start));
    if (space == std::string_view::npos)
      return parts;
    start = space + 1;
  }
}

bool IsPort(std::string_view text) {
  // Accepts a decimal 0 to 65535 of at most five digits with no leading zero except "0" itself.
  // "080" and "65536" are rejected. from_chars rejects a sign.
  unsigned value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return !text.empty() && text.size() <= 5 && ec == std::errc() &&
         end == text.data() + text.size() && value <= 65535 && (text == "0" || text[0] != '0');
}

ProxyHeader ParseV1(std::string_view bytes) {
  // The line end is searched only within the first kMaxProxyV1Bytes. Without one, a shorter buffer
  // may still complete, while a full one never will.
  const std::size_t end = bytes.substr(0, kMaxProxyV1Bytes).find("\r\n");
  if (end == std::string_view::npos)
    return Result(bytes.size() < kMaxProxyV1Bytes ? Status::kNeedMore : Status::kMalformed);
  const std::vector<std::string_view> parts = SplitSpaces(bytes.substr(0, end));
  ProxyHeader header = Result(Status::kParsed);
  // consumed includes the CRLF, so the HTTP bytes after it stay for the caller.
  header.consumed = end + 2;
  // "PROXY UNKNOWN" may carry anything after it; the proxy could not tell the client.
  if (parts.size() >= 2 && parts[1] == "UNKNOWN")
    return header;
  // A TCP line needs exactly six parts: the word PROXY, the family, source, destination and two
  // ports. Only the source is kept; the rest are checked and dropped.
  if (parts.size() != 6 || (parts[1] != "TCP4" && parts[1] != "TCP6"))
    return Result(Status::kMalformed);
  const bool v4 = parts[1] == "TCP4";
  // The text form decides the family: "::ffff:1.2.3.4" is not a TCP4 address.
  const auto hasColon = [](std::string_view s) { return s.find(':') != std::string_view::npos; };
  const auto source = ClientAddress::Parse(parts[2]);
  const auto destination = ClientAddress::Parse(parts[3]);
  // hasColon == v4 catches both mismatches: a colon under TCP4, or no colon under TCP6.
  if (!source || !destination || hasColon(parts[2]) == v4 || hasColon(parts[3]) == v4 ||
      !IsPort(parts[4]) || !IsPort(parts[5]))
    return Result(Status::kMalformed);
  header.source = source;
  return header;
}

ProxyHeader ParseV2(std::string_view bytes) {
  // The fixed part is 16 bytes: the 12-byte signature, a version/command byte, a family/protocol
  // byte and a big-endian two-byte length of what follows.
  if (bytes.size() < 16)
    return Result(Status::kNeedMore);
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
  const std::uint8_t versionCommand = byte(12);
  const std::uint8_t familyProtocol = byte(13);
  const std::size_t length = (std::size_t{byte(14)} << 8) | byte(15);
  // Only version 2 with command 0 or 1 is accepted. An oversize length is refused at once rather
  // than waited for.
  if ((versionCommand >> 4) != 2 || (versionCommand & 0x0f) > 1 || 16 + length > kMaxProxyV2Bytes)
    return Result(Status::kMalformed);
  if (bytes.size() < 16 + length)
    return Result(Status::kNeedMore);
  ProxyHeader header = Result(Status::kParsed);
  header.consumed = 16 + length;
  const bool local = (versionCommand & 0x0f) == 0;
  // LOCAL: the proxy's own connection (a health check); UNSPEC: it could not tell.
  if (local || familyProtocol == 0x00)
    return header;
  const auto* addresses = reinterpret_cast<const std::uint8_t*>(bytes.data() + 16);
  // For TCP over IPv4 the block holds two 4-byte addresses and two 2-byte ports (12 bytes), for
  // IPv6 two 16-byte addresses and two ports (36 bytes). The source address comes first. Any extra
  // bytes inside length are still consumed.
  if (familyProtocol == 0x11 && length >= 12) {
    header.source = ClientAddress::FromBytes(addresses, 4);
    return header;
  }
  if (familyProtocol == 0x21 && length >= 36) {
    header.source = ClientAddress::FromBytes(addresses, 16);
    return header;
  }
  // Datagrams, Unix sockets, or addresses cut short: nothing this server can stand behind.
  return Result(Status::kMalformed);
}

}  // namespace

ProxyHeader ParseProxyHeader(std::string_view bytes) {
  // A signature matched on fewer bytes than its full length asks for more. Anything else, such as
  // an ordinary request line, is kNotProxy and passes through untouched.
  if (bytes.empty())
    return Result(Status::kNeedMore);
  if (StartsAlike(bytes, kV1Prefix))
    return bytes.size() < kV1Prefix.size() ? Result(Status::kNeedMore) : ParseV1(bytes);
  if (StartsAlike(bytes, kV2Signature))
    return bytes.size() < kV2Signature.size() ? Result(Status::kNeedMore) : ParseV2(bytes);
  return Result(Status::kNotProxy);
}

}  // namespace ravo::http
