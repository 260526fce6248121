// SPDX-License-Identifier: Apache-2.0
// Reply bodies come from the network. The input's first line is a key, the rest a reply: every
// lookup must stay inside the text, match whole keys only and cut long values.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "issue/Form.h"
#include "platform/Codepage.h"

namespace {

// Aborting makes the fuzzer record the input as a crash, after the failed property has been
// printed.
void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "form fuzz check failed: %s\n", what);
    std::abort();
  }
}

// True at the reply's start or after "&" or one of the six ASCII white-space characters, the only
// places where FindKeyValueStart lets a key begin.
bool StartsPair(std::string_view reply, std::size_t at) {
  if (at == 0)
    return true;
  const char c = reply[at - 1];
  return c == '&' || c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ravo;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t eol = input.find('\n');
  // Without a newline the key is empty and the whole input is the reply. For "ab\nab=1" the key is
  // "ab" and the reply "ab=1".
  const std::string_view key = input.substr(0, eol == std::string_view::npos ? 0 : eol);
  const std::string_view reply = eol == std::string_view::npos ? input : input.substr(eol + 1);

  // Decoding runs over the whole input, key line included.
  std::string decoded(input);
  UrlDecode(decoded);
  Check(decoded.size() <= input.size(), "decoding never grows the text");

  const std::size_t start = FindKeyValueStart(reply, key);
  const std::optional<std::string> value = FindFormValue(reply, key);
  Check(value.has_value() == (start != std::string_view::npos), "lookup and position agree");
  if (value) {
    // Room for the key and "=" must precede the value. For key "ab" in "ab=1", start is 3, the key
    // sits at 0 and "=" at 2.
    Check(start >= key.size() + 1 && start <= reply.size(), "value inside the reply");
    Check(reply.substr(start - key.size() - 1, key.size()) == key, "the key precedes the value");
    Check(reply[start - 1] == '=', "an equals sign follows the key");
    Check(StartsPair(reply, start - key.size() - 1), "the key starts a pair");
    Check(value->size() <= kMaxFormValue, "values are cut to the buffer");
    Check(value->find('\0') == std::string::npos, "no NUL inside a value");
  }

  const std::u16string wide = WideFromCp949(reply);
  const std::u16string wideKey = WideFromCp949(key);
  // The sentinel shows whether a failed wide lookup writes to `out`.
  std::u16string out = u"unchanged";
  const int length = FindReplyValue(wide, wideKey, out);
  Check(length >= -1, "result is a length or -1");
  if (length < 0) {
    Check(out == u"unchanged", "a failed lookup leaves the output");
  } else {
    Check(static_cast<std::size_t>(length) == out.size(), "the length is the output's");
  }
  return 0;
}
