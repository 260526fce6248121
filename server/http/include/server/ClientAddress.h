// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ravo::http {

// An IPv4 or IPv6 address. An IPv4-mapped IPv6 address (::ffff:a.b.c.d) is held as the IPv4
// address, so that a dual-stack socket and a plain one count the same client once.
class ClientAddress {
 public:
  // "192.0.2.1", "2001:db8::1", "::ffff:192.0.2.1"; nothing for anything else (no ports,
  // brackets or zone ids).
  static std::optional<ClientAddress> Parse(std::string_view text);
  // Four bytes for IPv4, sixteen for IPv6 (network order); nothing for another length.
  static std::optional<ClientAddress> FromBytes(const std::uint8_t* bytes, std::size_t length);

  bool IsV4() const { return v4_; }
  // The address bytes: the first four for IPv4.
  const std::array<std::uint8_t, 16>& Bytes() const { return bytes_; }
  int BitLength() const { return v4_ ? 32 : 128; }

  // As inet_ntop writes it.
  std::string Text() const;
  // What per-client limits count by: the IPv4 address itself, an IPv6 address's /64
  // ("2001:db8::/64").
  std::string Group() const;
  // What per-network limits count by: an IPv4 /24 ("192.0.2.0/24"), an IPv6 /48.
  std::string Network() const;

  // The address with every bit after the first `bits` cleared.
  ClientAddress Masked(int bits) const;

  friend bool operator==(const ClientAddress&, const ClientAddress&) = default;

 private:
  ClientAddress() = default;
  std::string Prefix(int bits) const { return Masked(bits).Text() + "/" + std::to_string(bits); }

  bool v4_ = true;
  std::array<std::uint8_t, 16> bytes_{};
};

// A network in CIDR notation; a plain address is a host route.
class Cidr {
 public:
  // "10.0.0.0/8", "::1/128", "192.0.2.7"; nothing for a bad address or prefix length. Bits set
  // after the prefix are ignored, as routers do.
  static std::optional<Cidr> Parse(std::string_view text);

  bool Contains(const ClientAddress& address) const;
  std::string Text() const;

 private:
  explicit Cidr(ClientAddress base, int bits) : base_(base), bits_(bits) {}

  ClientAddress base_;
  int bits_;
};

}  // namespace ravo::http
