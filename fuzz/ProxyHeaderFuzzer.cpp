// SPDX-License-Identifier: Apache-2.0
// The first bytes of a connection from a trusted proxy, and its X-Forwarded-For values, come from
// the network. A PROXY header must parse within the bytes given and never name more bytes than
// it was given; a forwarded address must always be one the walk may choose.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "server/ClientAddress.h"
#include "server/ForwardedFor.h"
#include "server/ProxyHeader.h"

namespace {

using ravo::http::Cidr;
using ravo::http::ClientAddress;
using ravo::http::ProxyHeader;

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "proxy header fuzz check failed: %s\n", what);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  const ProxyHeader header = ravo::http::ParseProxyHeader(bytes);
  if (header.status == ProxyHeader::Status::kParsed) {
    Check(header.consumed > 0 && header.consumed <= size, "consumed within the input");
    Check(header.consumed <= ravo::http::kMaxProxyV2Bytes, "consumed within the largest header");
    // The same header with anything after it parses the same.
    const ProxyHeader again = ravo::http::ParseProxyHeader(std::string(bytes) + "GET / HTTP/1.1");
    Check(again.status == ProxyHeader::Status::kParsed && again.consumed == header.consumed,
          "bytes after the header change nothing");
  }

  // The input's lines as X-Forwarded-For fields, behind a proxy on 10.0.0.0/8.
  std::vector<std::string_view> values;
  for (std::string_view rest = bytes; !rest.empty();) {
    const std::size_t eol = rest.find('\n');
    values.push_back(rest.substr(0, eol));
    rest.remove_prefix(eol == std::string_view::npos ? rest.size() : eol + 1);
  }
  const std::vector<Cidr> trusted = {*Cidr::Parse("10.0.0.0/8")};
  const ClientAddress peer = *ClientAddress::Parse("10.1.2.3");
  const ClientAddress client = ravo::http::ResolveForwardedFor(values, trusted, peer);
  const std::string text = client.Text();
  bool named = client == peer;
  for (const std::string_view value : values)
    named = named || value.find(text) != std::string_view::npos;
  Check(named || !ravo::http::IsTrusted(trusted, client),
        "the client is the peer or an address the fields name");
  return 0;
}
