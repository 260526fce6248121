// SPDX-License-Identifier: Apache-2.0
#include "server/ClientAddress.h"

#include <gtest/gtest.h>

namespace ravo::http {
namespace {

// group is the text that identifies one client: the whole address for IPv4 and the /64 for IPv6.
// network is the wider block: the /24 for IPv4 and the /48 for IPv6.
struct AddressCase {
  const char* text;
  const char* canonical;  // nullptr: not an address
  const char* group;
  const char* network;
};

// Canonical text lowercases hex and compresses zero runs. An IPv4-mapped IPv6 address comes back
// as plain IPv4. A port, brackets, a zone suffix, surrounding space, missing or extra parts, and
// an octet above 255 are all refused.
TEST(ClientAddress, ParsesAndGroupsAddresses) {
  const AddressCase cases[] = {
      {"192.0.2.77", "192.0.2.77", "192.0.2.77", "192.0.2.0/24"},
      {"10.255.1.2", "10.255.1.2", "10.255.1.2", "10.255.1.0/24"},
      {"2001:db8:aa:bb:1:2:3:4", "2001:db8:aa:bb:1:2:3:4", "2001:db8:aa:bb::/64",
       "2001:db8:aa::/48"},
      {"2001:0DB8:0000:0000:0000:0000:0000:0001", "2001:db8::1", "2001:db8::/64", "2001:db8::/48"},
      {"::1", "::1", "::/64", "::/48"},
      // An IPv4 client reaching a dual-stack socket is still that IPv4 client.
      {"::ffff:198.51.100.9", "198.51.100.9", "198.51.100.9", "198.51.100.0/24"},
      {"", nullptr, nullptr, nullptr},
      {"192.0.2", nullptr, nullptr, nullptr},
      {"192.0.2.256", nullptr, nullptr, nullptr},
      {"192.0.2.1:80", nullptr, nullptr, nullptr},
      {"[2001:db8::1]", nullptr, nullptr, nullptr},
      {"fe80::1%lo", nullptr, nullptr, nullptr},
      {" 192.0.2.1", nullptr, nullptr, nullptr},
      {"unknown", nullptr, nullptr, nullptr},
      {"1111:2222:3333:4444:5555:6666:7777:8888:9999", nullptr, nullptr, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto address = ClientAddress::Parse(c.text);
    if (c.canonical == nullptr) {
      EXPECT_FALSE(address.has_value());
      continue;
    }
    ASSERT_TRUE(address.has_value());
    EXPECT_EQ(address->Text(), c.canonical);
    EXPECT_EQ(address->Group(), c.group);
    EXPECT_EQ(address->Network(), c.network);
  }
}

// FromBytes takes 4 or 16 bytes. A mapped 16-byte form equals the 4-byte one and reports IsV4; a
// length of 3 is refused.
TEST(ClientAddress, MappedAndPlainIpv4AreTheSameClient) {
  const std::uint8_t mapped[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 203, 0, 113, 5};
  const std::uint8_t plain[4] = {203, 0, 113, 5};
  EXPECT_EQ(ClientAddress::FromBytes(mapped, 16), ClientAddress::FromBytes(plain, 4));
  EXPECT_TRUE(ClientAddress::FromBytes(mapped, 16)->IsV4());
  EXPECT_FALSE(ClientAddress::FromBytes(plain, 3).has_value());
}

struct CidrCase {
  const char* cidr;
  const char* address;
  bool contained;
};

// Only the prefix bits are compared. For /33 the 33rd bit is the top bit of the third group, so
// 8000 lies outside and 7fff inside. Mapped IPv4 is matched as IPv4: the /104 mapped prefix covers
// the same addresses as /8 (104 - 96).
TEST(Cidr, ContainsWhatItsPrefixCovers) {
  const CidrCase cases[] = {
      {"10.0.0.0/8", "10.200.3.4", true},
      {"10.0.0.0/8", "11.0.0.0", false},
      {"10.0.0.0/8", "9.255.255.255", false},
      {"192.0.2.7", "192.0.2.7", true},  // a plain address is a host route
      {"192.0.2.7", "192.0.2.8", false},
      {"192.0.2.7/32", "192.0.2.7", true},
      {"192.0.2.99/24", "192.0.2.1", true},  // bits past the prefix do not matter
      {"0.0.0.0/0", "203.0.113.1", true},
      {"0.0.0.0/0", "2001:db8::1", false},  // families never mix
      {"::1/128", "::1", true},
      {"::1/128", "::2", false},
      {"2001:db8::/32", "2001:db8:ffff::1", true},
      {"2001:db8::/32", "2001:db9::1", false},
      {"2001:db8::/33", "2001:db8:8000::1", false},
      {"2001:db8::/33", "2001:db8:7fff::1", true},
      {"::/0", "192.0.2.1", false},
      {"10.0.0.0/8", "::ffff:10.1.1.1", true},
      {"::ffff:10.0.0.0/104", "10.9.9.9", true},
      {"::ffff:10.0.0.0/104", "11.9.9.9", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.cidr) + " " + c.address);
    const auto cidr = Cidr::Parse(c.cidr);
    ASSERT_TRUE(cidr.has_value());
    EXPECT_EQ(cidr->Contains(*ClientAddress::Parse(c.address)), c.contained);
  }
}

TEST(Cidr, RefusesBadNotation) {
  // The cases refused: a prefix past the family's width, a negative, empty or non-numeric prefix,
  // a bad address, no address, two slashes, and a mapped prefix below 96.
  for (const char* text : {"10.0.0.0/33", "10.0.0.0/-1", "10.0.0.0/", "10.0.0.0/8x", "::1/129",
                           "nonsense/8", "/8", "10.0.0.0/08/1", "::ffff:10.0.0.0/95"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(Cidr::Parse(text).has_value());
  }
  // Text clears the host bits, so the stored network is the prefix itself.
  EXPECT_EQ(Cidr::Parse("192.0.2.99/24")->Text(), "192.0.2.0/24");
}

}  // namespace
}  // namespace ravo::http
