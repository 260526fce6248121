// SPDX-License-Identifier: Apache-2.0
#include "server/Catalogue.h"

#include <algorithm>
#include <set>

#include "app/Bitmap.h"
#include "app/DemoLogo.h"
#include "otp/TimeText.h"
#include "platform/Codepage.h"

namespace ravo::server {
namespace {

// Only ASCII letters and digits pass, so an ID in Hangul or with a hyphen is refused.
bool IsIdChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// A trailing '\r' is also dropped, so a file with CRLF line ends parses like one with LF.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
    text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
    text.remove_suffix(1);
  }
  return text;
}

// Splits at every bar, so a field can never contain '|'; "A|B|C|D|" yields five fields with an
// empty last one, which ParseCatalogue takes as no logo.
std::vector<std::string_view> SplitFields(std::string_view line) {
  std::vector<std::string_view> fields;
  for (;;) {
    const std::size_t bar = line.find('|');
    fields.push_back(Trim(line.substr(0, bar)));
    if (bar == std::string_view::npos)
      return fields;
    line.remove_prefix(bar + 1);
  }
}

// The text's size in code page 949, or nothing when some character has no form there.
std::optional<std::size_t> Cp949Size(std::string_view utf8) {
  // Refuses text whose UTF-16 form holds U+FFFD, and text that does not survive the round trip
  // through code page 949; otherwise returns the byte count, for example 8 for four Hangul
  // syllables.
  const std::u16string wide = WideFromUtf8(utf8);
  if (wide.find(u'\uFFFD') != std::u16string::npos)
    return std::nullopt;
  const std::string narrow = Cp949FromWide(wide);
  if (WideFromCp949(narrow) != wide)
    return std::nullopt;
  return narrow.size();
}

}  // namespace

std::vector<ServiceOffer> DemoCatalogue() {
  return {
      {"1001", "라보은행", "라보은행 고객센터 02-000-0001 (평일 09:00~18:00)", "20301231",
       EncodeBmp24(DemoLogo(0x1F4E9C, LogoShape::kDisc))},
      {"2002", "라보증권", "라보증권 고객지원실 02-000-0002 (24시간)", "20291130",
       EncodeBmp24(DemoLogo(0x2E8B3A, LogoShape::kSquare))},
      {"3003", "라보카드", "라보카드 상담센터 02-000-0003", "20281031",
       EncodeBmp24(DemoLogo(0xE07B00, LogoShape::kDiamond))},
  };
}

std::optional<std::vector<ServiceOffer>> ParseCatalogue(std::string_view text,
                                                        const std::string& baseDirectory,
                                                        FileSystem& files, std::string* error) {
  std::vector<ServiceOffer> offers;
  std::set<std::string, std::less<>> ids;
  // Every physical line is counted, blank and comment lines included, so the number in an error
  // matches the line in an editor.
  int lineNumber = 0;
  while (!text.empty()) {
    const std::size_t eol = text.find('\n');
    const std::string_view line = Trim(text.substr(0, eol));
    // A last line without a newline is consumed whole, which ends the loop.
    text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
    ++lineNumber;
    // The line is already trimmed, so an indented "#" still marks a comment.
    if (line.empty() || line.front() == '#')
      continue;

    // Any fault writes "line N: reason" and returns nothing, which refuses the whole file and not
    // only this line.
    const auto fail = [&](const std::string& why) {
      *error = "line " + std::to_string(lineNumber) + ": " + why;
      return std::nullopt;
    };
    const std::vector<std::string_view> f = SplitFields(line);
    if (f.size() < 4 || f.size() > 5) {
      return fail("expected ID | name | help-desk text | YYYYMMDD [| logo.bmp]");
    }
    ServiceOffer offer;
    offer.id = std::string(f[0]);
    if (offer.id.empty() || offer.id.size() > 10 ||
        !std::all_of(offer.id.begin(), offer.id.end(), IsIdChar)) {
      return fail("the ID must be 1 to 10 letters or digits");
    }
    // The set spans the whole file, so an ID repeated on any later line is refused.
    if (!ids.insert(offer.id).second)
      return fail("the ID " + offer.id + " is listed twice");
    offer.name = std::string(f[1]);
    const auto nameSize = Cp949Size(offer.name);
    // The name must not be empty, but the help-desk text below may be.
    if (offer.name.empty() || !nameSize || *nameSize > 39) {
      return fail("the name must be 1 to 39 bytes in code page 949");
    }
    offer.helpDesk = std::string(f[2]);
    const auto helpSize = Cp949Size(offer.helpDesk);
    if (!helpSize || *helpSize > 99) {
      return fail("the help-desk text must be at most 99 bytes in code page 949");
    }
    offer.expireDate = std::string(f[3]);
    std::string why;
    // Appending "0000" (midnight) lets the minute parser judge the date; for example, 20301231 is
    // checked as 203012310000.
    if (offer.expireDate.size() != 8 || !CheckTimeText(offer.expireDate + "0000", &why)) {
      return fail("the expiry date must be a real date YYYYMMDD");
    }
    if (f.size() == 5 && !f[4].empty()) {
      // An absolute path is used as it stands; a relative one is joined to the catalogue's folder.
      const std::string path =
          f[4].front() == '/' ? std::string(f[4]) : baseDirectory + "/" + std::string(f[4]);
      auto logo = files.ReadFile(path, kMaxLogoBytes);
      if (!logo)
        return fail("cannot read the logo " + path + " (or it is over 256 KiB)");
      // 54 bytes is the 14-byte BMP file header plus the 40-byte info header, the least a BMP file
      // can hold; the "BM" signature must open it.
      if (logo->size() < 54 || (*logo)[0] != 'B' || (*logo)[1] != 'M') {
        return fail("the logo " + path + " is not a BMP file");
      }
      offer.logo = std::move(*logo);
    }
    offers.push_back(std::move(offer));
  }
  // A file of only blank or comment lines is refused too, so the issuer never offers an empty
  // list.
  if (offers.empty()) {
    *error = "the catalogue lists no service";
    return std::nullopt;
  }
  return offers;
}

std::optional<std::vector<ServiceOffer>> LoadCatalogue(const std::string& path, FileSystem& files,
                                                       std::string* error) {
  const auto bytes = files.ReadFile(path, kMaxCatalogueBytes);
  if (!bytes) {
    *error = "cannot read " + path + " (or it is over 1 MiB)";
    return std::nullopt;
  }
  // The catalogue's parent folder becomes the base for relative logo paths.
  return ParseCatalogue(AsText(*bytes), ParentDirectory(path), files, error);
}

}  // namespace ravo::server
