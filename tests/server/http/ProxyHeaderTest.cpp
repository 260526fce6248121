// SPDX-License-Identifier: Apache-2.0
#include "server/ProxyHeader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace ravo::http {
namespace {

using Status = ProxyHeader::Status;

// The 12-byte PROXY v2 signature; the explicit length keeps the embedded NUL byte, which a plain C
// string would cut off.
const std::string kSignature("\r\n\r\n\0\r\nQUIT\n", 12);

// A v2 header: command byte, family/protocol byte, then the address block as given.
std::string V2(std::uint8_t command, std::uint8_t family, const std::string& block) {
  // The header is 16 bytes before the block: 12 of signature, the command byte, the family byte
  // and a big-endian length; a 12-byte block gives 28 bytes in all.
  std::string header = kSignature;
  header += static_cast<char>(command);
  header += static_cast<char>(family);
  header += static_cast<char>(block.size() >> 8);
  header += static_cast<char>(block.size() & 0xff);
  return header + block;
}

// Builds raw bytes from ints so values above 127 and zeros can be written in place.
std::string Bytes(std::initializer_list<int> values) {
  std::string text;
  for (int v : values)
    text += static_cast<char>(v);
  return text;
}

const std::string kV4Block = Bytes({203, 0, 113, 7, 10, 0, 0, 1, 0x12, 0x34, 0, 80});
const std::string kV6Block =
    Bytes({0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x05,  // 2001:db8::5
           0,    0,    0,    0,    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1,     // ::1
           0x12, 0x34, 0,    80});

struct ProxyCase {
  const char* what;
  std::string bytes;
  Status status;
  // With nullptr the parsed header must carry no source, so the connection's own peer address is
  // kept.
  const char* source = nullptr;  // expected when parsed; nullptr: the peer stands
  std::size_t consumed = 0;
};

TEST(ProxyHeader, ParsesBothVersionsAndRejectsTheRest) {
  const std::string v1 = "PROXY TCP4 203.0.113.7 10.0.0.1 4660 80\r\n";
  const std::string v1six = "PROXY TCP6 2001:db8::5 ::1 4660 443\r\n";
  const std::string v2four = V2(0x21, 0x11, kV4Block);
  const std::string v2tlv = V2(0x21, 0x11, kV4Block + Bytes({0x04, 0, 2, 'h', 'i'}));
  // For v1 with UNKNOWN the whole line up to CRLF is consumed: "PROXY UNKNOWN\r\n" is 15 bytes and
  // the variant with addresses 27. The v1 line with no CRLF is 111 bytes, past 107, so it is
  // refused instead of waiting. For v2 the consumed count is 16 plus the declared length: the TLV
  // case is 16 + 12 + 5 = 33, and UNSPEC is 16 + 3 = 19. The 2000-byte case is refused even though
  // every declared byte is present.
  const ProxyCase cases[] = {
      // Version 1.
      {"v1 TCP4, request follows", v1 + "GET / HTTP/1.1\r\n", Status::kParsed, "203.0.113.7",
       v1.size()},
      {"v1 TCP6", v1six, Status::kParsed, "2001:db8::5", v1six.size()},
      {"v1 UNKNOWN", "PROXY UNKNOWN\r\n", Status::kParsed, nullptr, 15},
      {"v1 UNKNOWN with addresses", "PROXY UNKNOWN ::1 ::1 1 2\r\n", Status::kParsed, nullptr, 27},
      {"v1 cut in the address", "PROXY TCP4 203.0.", Status::kNeedMore},
      {"v1 just the P", "P", Status::kNeedMore},
      {"v1 no line end within 107 bytes", "PROXY TCP4 " + std::string(100, '1'),
       Status::kMalformed},
      {"v1 bad protocol", "PROXY UDP4 203.0.113.7 10.0.0.1 1 2\r\n", Status::kMalformed},
      {"v1 TCP4 with IPv6 address", "PROXY TCP4 2001:db8::5 ::1 1 2\r\n", Status::kMalformed},
      {"v1 TCP6 with IPv4 address", "PROXY TCP6 203.0.113.7 10.0.0.1 1 2\r\n", Status::kMalformed},
      {"v1 port too large", "PROXY TCP4 203.0.113.7 10.0.0.1 65536 80\r\n", Status::kMalformed},
      {"v1 port with leading zero", "PROXY TCP4 203.0.113.7 10.0.0.1 080 80\r\n",
       Status::kMalformed},
      {"v1 missing port", "PROXY TCP4 203.0.113.7 10.0.0.1 80\r\n", Status::kMalformed},
      {"v1 double space", "PROXY TCP4  203.0.113.7 10.0.0.1 1 80\r\n", Status::kMalformed},
      {"v1 bad address", "PROXY TCP4 203.0.113.700 10.0.0.1 1 80\r\n", Status::kMalformed},
      // Version 2.
      {"v2 PROXY TCP4", v2four + "GET", Status::kParsed, "203.0.113.7", v2four.size()},
      {"v2 PROXY TCP6", V2(0x21, 0x21, kV6Block), Status::kParsed, "2001:db8::5", 16 + 36},
      {"v2 TLVs are skipped", v2tlv, Status::kParsed, "203.0.113.7", v2tlv.size()},
      {"v2 LOCAL", V2(0x20, 0x00, ""), Status::kParsed, nullptr, 16},
      {"v2 LOCAL with addresses", V2(0x20, 0x11, kV4Block), Status::kParsed, nullptr, 28},
      {"v2 PROXY UNSPEC", V2(0x21, 0x00, "xyz"), Status::kParsed, nullptr, 19},
      {"v2 signature only", kSignature, Status::kNeedMore},
      {"v2 part of the signature", kSignature.substr(0, 5), Status::kNeedMore},
      {"v2 addresses cut short", v2four.substr(0, 20), Status::kNeedMore},
      {"v2 version 1 in the binary form", V2(0x11, 0x11, kV4Block), Status::kMalformed},
      {"v2 unknown command", V2(0x22, 0x11, kV4Block), Status::kMalformed},
      {"v2 UDP", V2(0x21, 0x12, kV4Block), Status::kMalformed},
      {"v2 unix socket", V2(0x21, 0x31, std::string(216, 'a')), Status::kMalformed},
      {"v2 length below the addresses", V2(0x21, 0x11, kV4Block.substr(0, 8)), Status::kMalformed},
      {"v2 IPv6 length below the addresses", V2(0x21, 0x21, kV4Block), Status::kMalformed},
      {"v2 length beyond what is buffered", V2(0x21, 0x11, std::string(2000, 'x')),
       Status::kMalformed},
      // Other traffic.
      {"HTTP", "GET / HTTP/1.1\r\n", Status::kNotProxy},
      {"POST shares the P", "POST / HTTP/1.1\r\n", Status::kNotProxy},
      {"TLS ClientHello", Bytes({0x16, 0x03, 0x01, 0x00, 0xc0}), Status::kNotProxy},
      {"CR LF then HTTP", "\r\nGET", Status::kNotProxy},
      {"lower-case proxy", "proxy TCP4 203.0.113.7 10.0.0.1 1 2\r\n", Status::kNotProxy},
      {"nothing yet", "", Status::kNeedMore},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ProxyHeader header = ParseProxyHeader(c.bytes);
    EXPECT_EQ(header.status, c.status);
    // Consumed bytes and source are only defined for a parsed header, so other statuses check the
    // status alone.
    if (c.status != Status::kParsed)
      continue;
    EXPECT_EQ(header.consumed, c.consumed);
    if (c.source == nullptr)
      EXPECT_FALSE(header.source.has_value());
    else
      EXPECT_EQ(header.source ? header.source->Text() : "<none>", c.source);
  }
}

// Every prefix, from empty up to one byte short, must ask for more, never be refused or mistaken
// for other traffic, so a header split across reads is still recognised.
TEST(ProxyHeader, EveryProperPrefixOfAHeaderAsksForMore) {
  for (const std::string& whole :
       {std::string("PROXY TCP6 2001:db8::5 ::1 4660 443\r\n"), V2(0x21, 0x21, kV6Block)}) {
    for (std::size_t n = 0; n < whole.size(); ++n) {
      SCOPED_TRACE(n);
      EXPECT_EQ(ParseProxyHeader(whole.substr(0, n)).status, Status::kNeedMore);
    }
    EXPECT_EQ(ParseProxyHeader(whole).status, Status::kParsed);
  }
}

}  // namespace
}  // namespace ravo::http
