// SPDX-License-Identifier: Apache-2.0
#include "server/ClientAddress.h"

#include <arpa/inet.h>

#include <algorithm>
#include <charconv>
#include <cstring>

namespace ravo::http {
namespace {

// The twelve leading bytes of an IPv4-mapped IPv6 address (::ffff:0:0/96).
constexpr std::array<std::uint8_t, 12> kMappedPrefix = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};

// Clears every bit of `bytes` after the first `bits`.
void KeepPrefix(std::array<std::uint8_t, 16>& bytes, int bits) {
  for (int i = 0; i < 16; ++i) {
    // Bits to keep in byte i, from 0 to 8. For bits = 20, bytes 0 and 1 keep 8, byte 2 keeps 4
    // (0xff00 >> 4 leaves 0xf0 in the low byte) and byte 3 onward keep 0 (0x00).
    const int keep = std::clamp(bits - i * 8, 0, 8);
    bytes[i] &= static_cast<std::uint8_t>(0xff00u >> keep);
  }
}

}  // namespace

std::optional<ClientAddress> ClientAddress::Parse(std::string_view text) {
  // inet_pton wants a terminated string; anything longer than the longest form is not one.
  if (text.empty() || text.size() >= INET6_ADDRSTRLEN)
    return std::nullopt;
  // The zeroed buffer supplies the terminator, since text is at most INET6_ADDRSTRLEN - 1 bytes.
  char buffer[INET6_ADDRSTRLEN] = {};
  std::memcpy(buffer, text.data(), text.size());
  std::uint8_t bytes[16] = {};
  if (inet_pton(AF_INET, buffer, bytes) == 1)
    return FromBytes(bytes, 4);
  // A mapped address parses here as IPv6; FromBytes then stores it as IPv4.
  if (inet_pton(AF_INET6, buffer, bytes) == 1)
    return FromBytes(bytes, 16);
  return std::nullopt;
}

std::optional<ClientAddress> ClientAddress::FromBytes(const std::uint8_t* bytes,
                                                      std::size_t length) {
  ClientAddress address;
  // v4_ defaults to true and bytes_ to zeros, so an IPv4 address fills the first four bytes and
  // leaves the other twelve zero.
  if (length == 4) {
    std::copy(bytes, bytes + 4, address.bytes_.begin());
    return address;
  }
  if (length != 16)
    return std::nullopt;
  if (std::equal(kMappedPrefix.begin(), kMappedPrefix.end(), bytes)) {
    std::copy(bytes + 12, bytes + 16, address.bytes_.begin());
    return address;
  }
  address.v4_ = false;
  std::copy(bytes, bytes + 16, address.bytes_.begin());
  return address;
}

std::string ClientAddress::Text() const {
  char buffer[INET6_ADDRSTRLEN] = {};
  inet_ntop(v4_ ? AF_INET : AF_INET6, bytes_.data(), buffer, sizeof buffer);
  return buffer;
}

ClientAddress ClientAddress::Masked(int bits) const {
  ClientAddress masked = *this;
  KeepPrefix(masked.bytes_, bits);
  return masked;
}

std::string ClientAddress::Group() const {
  return v4_ ? Text() : Prefix(64);
}

std::string ClientAddress::Network() const {
  return Prefix(v4_ ? 24 : 48);
}

// The prefix length is checked against the bits the text is written in, then converted for a
// mapped address.
std::optional<Cidr> Cidr::Parse(std::string_view text) {
  const auto slash = text.find('/');
  const std::string_view addressText = text.substr(0, slash);
  const auto address = ClientAddress::Parse(addressText);
  if (!address)
    return std::nullopt;
  // An IPv4-mapped network ("::ffff:10.0.0.0/104") is written in IPv6 bits but held as IPv4.
  const bool mapped = address->IsV4() && addressText.find(':') != std::string_view::npos;
  const int written = mapped ? 128 : address->BitLength();
  int bits = written;
  if (slash != std::string_view::npos) {
    const std::string_view digits = text.substr(slash + 1);
    // Rejects "/", signs, trailing characters and lengths outside 0 to the written width; "/08" is
    // taken as 8.
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), bits);
    if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size() || bits < 0 ||
        bits > written)
      return std::nullopt;
  }
  if (mapped) {
    bits -= 96;
    if (bits < 0)
      return std::nullopt;
  }
  return Cidr(address->Masked(bits), bits);
}

bool Cidr::Contains(const ClientAddress& address) const {
  if (address.IsV4() != base_.IsV4())
    return false;
  // base_ was masked when parsed, so masking the candidate the same way and comparing decides
  // membership.
  return address.Masked(bits_) == base_;
}

std::string Cidr::Text() const {
  return base_.Text() + "/" + std::to_string(bits_);
}

}  // namespace ravo::http
