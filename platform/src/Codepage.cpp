// SPDX-License-Identifier: Apache-2.0
#include "platform/Codepage.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace ravo {
namespace {

// A converter for one direction; iconv handles are not shared, so each call opens its own.
class Iconv {
 public:
  Iconv(const char* to, const char* from) : handle_(iconv_open(to, from)) {}
  ~Iconv() {
    if (handle_ != reinterpret_cast<iconv_t>(-1)) iconv_close(handle_);
  }
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;

  bool ok() const { return handle_ != reinterpret_cast<iconv_t>(-1); }

  // Converts as much as possible; an input unit that cannot be converted is replaced by
  // `replacement` (already in the target encoding) and skipped by `skip` bytes.
  std::string Run(const char* in, std::size_t inSize, std::string_view replacement,
                  std::size_t skip) {
    std::string out;
    std::vector<char> buffer(inSize * 4 + 16);
    char* src = const_cast<char*>(in);
    std::size_t srcLeft = inSize;
    while (srcLeft > 0) {
      char* dst = buffer.data();
      std::size_t dstLeft = buffer.size();
      const std::size_t r = iconv(handle_, &src, &srcLeft, &dst, &dstLeft);
      out.append(buffer.data(), buffer.size() - dstLeft);
      if (r == static_cast<std::size_t>(-1)) {
        if (errno == E2BIG) continue;
        // EILSEQ or EINVAL: an unconvertible or truncated unit.
        out.append(replacement);
        const std::size_t n = skip < srcLeft ? skip : srcLeft;
        src += n;
        srcLeft -= n;
      }
    }
    return out;
  }

 private:
  iconv_t handle_;
};

std::u16string FromBytes(const std::string& bytes) {
  std::u16string out(bytes.size() / 2, u'\0');
  std::memcpy(out.data(), bytes.data(), out.size() * 2);
  return out;
}

std::u16string Convert16(const char* from, std::string_view in) {
  Iconv cv("UTF-16LE", from);
  if (!cv.ok()) return {};
  static constexpr char kReplacement[] = {'\xFD', '\xFF'};
  return FromBytes(cv.Run(in.data(), in.size(), std::string_view(kReplacement, 2), 1));
}

std::string Convert8(const char* to, std::u16string_view in, std::string_view replacement) {
  Iconv cv(to, "UTF-16LE");
  if (!cv.ok()) return {};
  return cv.Run(reinterpret_cast<const char*>(in.data()), in.size() * 2, replacement, 2);
}

template <typename Char>
std::basic_string_view<Char> UpToNul(std::basic_string_view<Char> text) {
  const auto nul = text.find(Char{0});
  return nul == std::basic_string_view<Char>::npos ? text : text.substr(0, nul);
}

}  // namespace

std::u16string WideFromCp949(std::string_view narrow) {
  return Convert16("CP949", UpToNul(narrow));
}

std::string Cp949FromWide(std::u16string_view wide) {
  return Convert8("CP949", UpToNul(wide), "?");
}

std::string Utf8FromWide(std::u16string_view wide) { return Convert8("UTF-8", wide, "\xEF\xBF\xBD"); }

std::u16string WideFromUtf8(std::string_view utf8) { return Convert16("UTF-8", utf8); }

}  // namespace ravo
