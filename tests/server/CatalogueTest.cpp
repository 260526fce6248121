// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <string>

#include "FakeFileSystem.h"
#include "app/DemoLogo.h"
#include "platform/Codepage.h"
#include "server/Catalogue.h"

namespace ravo::server {
namespace {

// Reads `size` bytes at `at` as a little-endian number, the byte order of BMP headers: starting
// from the highest byte and shifting left, bytes 2D 00 00 00 give 45. `size` must be at most four
// and the bytes within `b`.
std::uint32_t Le(const Bytes& b, std::size_t at, int size) {
  std::uint32_t v = 0;
  for (int i = size - 1; i >= 0; --i)
    v = (v << 8) | b[at + static_cast<std::size_t>(i)];
  return v;
}

TEST(CatalogueTest, DemoOffersFourDigitServicesWithKoreanTextsAndBmpLogos) {
  const auto demo = DemoCatalogue();
  // At least three offers; the loop checks each in turn.
  ASSERT_GE(demo.size(), 3u);
  for (const ServiceOffer& s : demo) {
    SCOPED_TRACE(s.id);
    EXPECT_EQ(s.id.size(), 4u);
    EXPECT_EQ(s.id.find_first_not_of("0123456789"), std::string::npos);
    const std::string name = Cp949FromWide(WideFromUtf8(s.name));
    // The limits are in CP949 bytes, so each text is converted first: at most 39 bytes for the
    // name and 99 for the help-desk text.
    EXPECT_LE(name.size(), 39u);
    EXPECT_GE(static_cast<unsigned char>(name[0]), 0xB0u);  // a Hangul syllable
    EXPECT_LE(Cp949FromWide(WideFromUtf8(s.helpDesk)).size(), 99u);
    EXPECT_EQ(s.expireDate.size(), 8u);
    // A 24-bit BMP of 45 by 45 pixels: a 54-byte header, then 45 rows of 135 bytes each padded to
    // 136, a multiple of four.
    ASSERT_EQ(s.logo.size(), 54u + 136u * 45u);
    EXPECT_EQ(s.logo[0], 'B');
    EXPECT_EQ(s.logo[1], 'M');
    // Header fields: offset 2 holds the file size, 18 and 22 the width and height, 28 the bits per
    // pixel.
    EXPECT_EQ(Le(s.logo, 2, 4), s.logo.size());
    EXPECT_EQ(Le(s.logo, 18, 4), 45u);
    EXPECT_EQ(Le(s.logo, 22, 4), 45u);
    EXPECT_EQ(Le(s.logo, 28, 2), 24u);
  }
  // The first two services must not share a logo.
  EXPECT_NE(demo[0].logo, demo[1].logo);
}

class CatalogueFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    files_.AddDirectory("/cat");
    // a.bmp is a real encoded logo; text.bmp is 100 bytes of 'x', which can be read but is not a
    // BMP.
    files_.AddFile("/cat/a.bmp", EncodeBmp24(DemoLogo(0xFFFFFF, LogoShape::kDisc)));
    files_.AddFile("/cat/text.bmp", Bytes(100, 'x'));
  }
  FakeFileSystem files_;
};

TEST_F(CatalogueFileTest, ReadsServicesCommentsAndRelativeLogos) {
  // Shows a comment and a blank line skipped, a CRLF ending, spaces and a tab around fields
  // trimmed, a blank help desk, a two-digit ID and a line with no logo field.
  const std::string text =
      "# offered services\n"
      "\n"
      "1234 | 가나다 은행 | 문의 02-000-0000 | 20301231 | a.bmp\r\n"
      "  77\t|Bank|   | 20240229\n";
  files_.AddFile("/cat/services.txt", Bytes(text.begin(), text.end()));
  std::string error;
  const auto offers = LoadCatalogue("/cat/services.txt", files_, &error);
  ASSERT_TRUE(offers.has_value()) << error;
  ASSERT_EQ(offers->size(), 2u);
  EXPECT_EQ((*offers)[0].id, "1234");
  EXPECT_EQ((*offers)[0].name, "가나다 은행");
  EXPECT_EQ((*offers)[0].helpDesk, "문의 02-000-0000");
  // The logo path a.bmp is read relative to the catalogue's directory, /cat.
  EXPECT_EQ((*offers)[0].logo, EncodeBmp24(DemoLogo(0xFFFFFF, LogoShape::kDisc)));
  EXPECT_EQ((*offers)[1].id, "77");
  EXPECT_EQ((*offers)[1].helpDesk, "");
  EXPECT_TRUE((*offers)[1].logo.empty());
}

TEST_F(CatalogueFileTest, RefusesLinesThatWouldNotReachTheToken) {
  const std::string name20(20, 'n');
  const std::pair<std::string, std::string> cases[] = {
      {"12/4 | a | b | 20301231", "line 1: the ID"},
      {"../x | a | b | 20301231", "line 1: the ID"},
      {"12345678901 | a | b | 20301231", "line 1: the ID"},
      {"1 | a | b | 20301231\n1 | c | d | 20301231", "line 2: the ID 1 is listed twice"},
      {"1 | 가나다라마바사아자차카타파하가나다라마바 | b | 20301231", "line 1: the name"},
      {"1 | 가나다라마바사아자차카타파하가나다라마 | b | 20301231", ""},
      {"1 |  | b | 20301231", "line 1: the name"},
      {"1 | 😀 | b | 20301231", "line 1: the name"},
      {"1 | a | " + std::string(100, 'h') + " | 20301231", "line 1: the help-desk"},
      {"1 | a | b | 20230229", "line 1: the expiry date"},
      {"1 | a | b | 2030123", "line 1: the expiry date"},
      {"1 | a | b", "line 1: expected"},
      {"1 | a | b | 20301231 | missing.bmp", "line 1: cannot read the logo"},
      {"1 | a | b | 20301231 | text.bmp", "line 1: the logo /cat/text.bmp is not a BMP"},
      {"# nothing\n", "the catalogue lists no service"},
  };
  for (const auto& [text, reason] : cases) {
    SCOPED_TRACE(text);
    std::string error;
    const auto offers = ParseCatalogue(text, "/cat", files_, &error);
    if (reason.empty()) {
      EXPECT_TRUE(offers.has_value()) << error;
    } else {
      EXPECT_FALSE(offers.has_value());
      // Only the start of the message is compared, so what follows may add details.
      EXPECT_EQ(error.substr(0, reason.size()), reason);
    }
  }
}

}  // namespace
}  // namespace ravo::server
