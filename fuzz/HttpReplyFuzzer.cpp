// SPDX-License-Identifier: Apache-2.0
// The reply reader sees whatever a server sends. Whatever the bytes and however they are split
// into receives, it must split header block and body where the empty line is, and respect the
// caps.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "issue/Http.h"

namespace {

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "http reply fuzz check failed: %s\n", what);
    std::abort();
  }
}

// Plays the input back in receives of varying size; the first byte picks the sizes.
class InputStream : public ravo::Stream {
 public:
  InputStream(std::string_view bytes, std::uint8_t pattern) : bytes_(bytes), pattern_(pattern) {}
  bool Send(const void*, std::size_t) override { return true; }
  long Receive(void* buffer, std::size_t size) override {
    if (bytes_.empty())
      return 0;
    const std::size_t chunk = 1 + (pattern_ = static_cast<std::uint8_t>(pattern_ * 5 + 3)) % 97;
    const std::size_t n = std::min({size, chunk, bytes_.size()});
    std::memcpy(buffer, bytes_.data(), n);
    bytes_.remove_prefix(n);
    return static_cast<long>(n);
  }

 private:
  std::string_view bytes_;
  std::uint8_t pattern_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ravo;
  if (size == 0)
    return 0;
  const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
  constexpr std::size_t kHeaderCap = 200;
  constexpr std::size_t kBodyCap = 300;
  InputStream stream(input, data[0]);
  HttpResponseParts parts;
  const int result = ReadReply(stream, parts, kHeaderCap, kBodyCap);
  Check(result == 0 || result == kHttpReplyFailed, "known result");
  if (result != 0) {
    Check(input.size() > kHeaderCap || input.size() - parts.header.size() > kBodyCap ||
              parts.header.size() + parts.body.size() < input.size(),
          "only an oversized reply fails");
    return 0;
  }
  Check(parts.header.size() <= kHeaderCap && parts.body.size() <= kBodyCap, "caps");
  Check(parts.header + parts.body == input, "nothing lost, nothing added");
  if (!parts.body.empty()) {
    // The header block ends with an LF that closes a line of CRs only.
    const std::string& h = parts.header;
    Check(!h.empty() && h.back() == '\n', "header block ends with LF");
    const std::size_t previous = h.find_last_of('\n', h.size() - 2);
    const std::string_view last =
        std::string_view(h).substr(previous == std::string::npos ? 0 : previous + 1);
    Check(last.find_first_not_of("\r\n") == std::string_view::npos, "the empty line ends it");
  }
  return 0;
}
