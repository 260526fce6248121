// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <string>

#include "StoreWorld.h"
#include "device/HwInfo.h"
#include "platform/Codepage.h"
#include "store/RecordCipher.h"
#include "store/Records.h"

// Records and files made by an implementation written apart from this one
// (fixtures/make_golden.py, run once): the store must write the same bytes and read them back.

namespace ravo::test {
namespace {

// HwInfo text: Zudivuvud NEVA HWINFO Create00-1A-2B-3C-4D-5E20231115071320
// GoldenHwInfo: 16 bytes
constexpr char kGoldenHwInfo[] = "84b8526c007c82a41f44f63a88d4995c";
// GoldenAuth: 140 bytes
constexpr char kGoldenAuth[] =
    "14f458ab1f5115a4de3e86f098cf191007cf91e135b885b9452655d117653f6349dea9139df5052f9ef670b40ccbdf"
    "aa"
    "fae77695e99fab5fdd355ed97a35ac33000000000000000084b8526c007c82a41f44f63a88d4995c00000000000000"
    "00"
    "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000";
// GoldenKeyFile: 260 bytes
constexpr char kGoldenKeyFile[] =
    "0200000085e2d5788f5c379f13b07985e356ad5d9ced94b3e788476fc9b124d6a5e40c390dc51d1c4f67c13356cb42"
    "24"
    "3711220edf4a50372f668009f1c3200acdf21f5650479013ece9a4a1ea03ee2a46c75568f731703b19c9a6523251a3"
    "0a"
    "47e35a0607a745252dc067d3ec29f1ad0dd7233c76f3cbde77ca8d7fc22c2f6e025623a35464e415f3f65c37f70f67"
    "7d"
    "1cb17270a8ec422108152cf260409c261e0e6a7aae2634743ebb756d77b7d56eed93b6e86a6789f5d604ef1b265a6f"
    "ab"
    "2cf8387696c04a97bc9586177cd7ba7de6adeb111a832588bcf73c2fa0ec9224cf8f64aa869c1cca3396cc1fd7ee38"
    "31"
    "e4f0ddd7b05743329e2fd31a992db1805b833d27";
// GoldenServiceFile: 356 bytes
constexpr char kGoldenServiceFile[] =
    "02000000118b1dff5062e9ae344fabe3b3188e70578300530beb78b1811671de5efad813751e2ba3e5e7588d0589e6"
    "fc"
    "ed6472d7e8b5ef5e19fd3866cb3944844c9fa99a9ee2d78439c3b0a51c918e5977550f72d54ae91c83bac389267143"
    "9d"
    "0b6dc85ab634014f94f6776227ec681ad14ae737db3367d218d113d3a28fd0ddfc549c22e71c672b437dce1783f0bb"
    "8d"
    "d78c6a128531acb64499f773498d0cc19a8d00e221dcf1d8913ad5bb5e1cb9764f2dce1fe0225794ae97af97d908a8"
    "18"
    "49b7c6263f7e73e0e375d09858c91d7c6109078e369956fa528be24996cc9d5ea252cab682bc1942c2b8f880df45bc"
    "7e"
    "8aecccdc8ccde8cd92dbfa926cdb5f0a8b0c0299a85f843eeb0c7728e6b2bd092ff2fb23255c72977aa6779f83218c"
    "57"
    "c92fb1f2dc3b2bc42a6a1afc9f9a6d5b0a0794d2a2b5399a1e3f4c4fa74f585bef6c68d8e3346326334d2439c418fd"
    "b3"
    "97ec69beb9ce3525147969c2ed5dd868753d9b0e";
// GoldenKeyBlockLongPin: 128 bytes
constexpr char kGoldenKeyBlockLongPin[] =
    "1dfa773cb0ca0180aba639d5e7126ada7e33e2513c0d24e1ccac553949c1de1215fa0186b902047121ee2b0bdcbdd2"
    "8a"
    "ec5eaa75d9d77b7a47e408f211e9cc9cb1afdfcf84fc1cefda40f3279440a18f251a46677ab4b4d5b9c5b0dd9d07a3"
    "21"
    "c4d2d1b87a7a8f7e8e7c5df3c3fdca75745ad6b4f149b066dd8570456160b314";

// The six-digit PIN under which the registered store in these tests is written, and the PIN the
// fixture files are loaded with.
constexpr char kPin[] = "135792";

// Fills the seed with its byte index, or with 255 minus the index when reversed, so the two keys
// differ at every position.
Bytes Seed(bool reversed) {
  Bytes seed(kOtpSeedSize);
  for (std::size_t i = 0; i < seed.size(); ++i) {
    seed[i] = static_cast<std::uint8_t>(reversed ? 255 - i : i);
  }
  return seed;
}

// The fixture comparisons are byte for byte, so every field value here must stay exactly as it is.
KeyRecord FirstKey() {
  return MakeKeyRecord("KB0001", Seed(false), "1234567890", "20301231");
}
KeyRecord SecondKey() {
  return MakeKeyRecord("SH0002", Seed(true), "OTP-0002", "20291130");
}

// The Hangul texts are converted to CP949 before they go into the record, so the records hold
// two-byte CP949 text rather than UTF-8.
ServiceRecord FirstService() {
  return MakeServiceRecord("KB0001", Cp949FromWide(u"국민은행 인터넷뱅킹"),
                           Cp949FromWide(u"고객센터 1588-9999 (평일 09:00~18:00)"));
}

ServiceRecord SecondService() {
  ServiceRecord r =
      MakeServiceRecord("SH0002", Cp949FromWide(u"신한은행"), Cp949FromWide(u"문의: 1577-8000"));
  // Only the second service gets an OTP state, so the fixtures cover a record with a set state and
  // one without.
  SetOtpState(r, "202612061205", 7);
  return r;
}

TEST(StoreGolden, HwInfoMatchesTheIndependentValue) {
  StoreWorld world;
  world.CreateDirectories();
  // The text is checked on its own first, so a failure separates a wrong text from a wrong step
  // from text to the 16-byte value.
  EXPECT_EQ(HwInfoText({0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}, StoreWorld::kCreated),
            "Zudivuvud NEVA HWINFO Create00-1A-2B-3C-4D-5E20231115071320");
  std::uint8_t value[kHwInfoSize] = {};
  // The value is computed for the store directory from the world's file system, adapters and
  // clock, and must equal the fixture.
  ASSERT_EQ(HwInfo(world.files, world.adapters, world.clock, StoreWorld::StoreDir(), value), 0);
  EXPECT_EQ(Bytes(value, value + kHwInfoSize), FromHex(kGoldenHwInfo));
}

TEST(StoreGolden, WrittenStoreMatchesFixturesByteForByte) {
  StoreWorld world;
  world.CreateDirectories();
  auto store = world.Make();
  const PinKey pin{std::string_view(kPin)};
  // Keys and services are added alternately in this order. That puts FirstService at index 0,
  // which the load test below expects.
  ASSERT_EQ(store->RegisterPin(pin), 0);
  ASSERT_EQ(store->AddKey(pin, FirstKey()), 0);
  ASSERT_EQ(store->AddService(pin, FirstService()), 0);
  ASSERT_EQ(store->AddKey(pin, SecondKey()), 0);
  ASSERT_EQ(store->AddService(pin, SecondService()), 0);

  // Contents returns an optional; comparing it with the decoded bytes also fails when the file is
  // missing.
  EXPECT_EQ(world.files.Contents(store->AuthPath()), FromHex(kGoldenAuth));
  EXPECT_EQ(world.files.Contents(store->KeyPath()), FromHex(kGoldenKeyFile));
  EXPECT_EQ(world.files.Contents(store->ServicePath()), FromHex(kGoldenServiceFile));
}

TEST(StoreGolden, FixtureStoreLoads) {
  StoreWorld world;
  world.CreateDirectories();
  // These files are placed on the disk directly rather than written by the store, so loading is
  // tested against bytes the store did not produce.
  world.files.AddFile(StoreWorld::StoreDir() + "/" + kAuthFileName, FromHex(kGoldenAuth));
  world.files.AddFile(StoreWorld::StoreDir() + "/" + kKeyFileName, FromHex(kGoldenKeyFile));
  world.files.AddFile(StoreWorld::StoreDir() + "/" + kServiceFileName, FromHex(kGoldenServiceFile));

  auto store = world.Make();
  const PinKey pin{std::string_view(kPin)};
  EXPECT_EQ(store->FilesExist(), 1);
  // CheckDevice succeeds only if the binding held in the authentication fixture matches the one
  // this world computes.
  EXPECT_EQ(store->CheckDevice(), 0);
  ASSERT_EQ(store->LoadAuth(), 0);
  EXPECT_EQ(store->FailureCount(), 0);
  ASSERT_EQ(store->LoadKeys(pin), 0);
  ASSERT_EQ(store->LoadServices(pin), 0);

  ASSERT_EQ(store->KeyCount(), 2);
  KeyRecord key{};
  // The keys are looked up by code, so the order in which FindKey meets them does not matter here.
  ASSERT_EQ(store->FindKey("SH0002", key), 0);
  EXPECT_EQ(key, SecondKey());
  ASSERT_EQ(store->FindKey("KB0001", key), 0);
  EXPECT_EQ(key, FirstKey());
  EXPECT_EQ(KeyOtpSN(key), "1234567890");
  EXPECT_EQ(KeyExpireDate(key), "20301231");

  ServiceRecord service{};
  // ServiceAt indexes the services in the order they were loaded. Index 2 lies past the two
  // services and gives -1.
  ASSERT_EQ(store->ServiceAt(0, service), 0);
  EXPECT_EQ(service, FirstService());
  EXPECT_EQ(WideFromCp949(ServiceNameOf(service)), u"국민은행 인터넷뱅킹");
  ASSERT_EQ(store->ServiceAt(1, service), 0);
  EXPECT_EQ(LastOtpTimeOf(service), "202612061205");
  EXPECT_EQ(GenerationCounterOf(service), 7);
  EXPECT_EQ(store->ServiceAt(2, service), -1);
}

TEST(StoreGolden, SixteenDigitPinUsesEveryDigitAsKey) {
  const KeyRecord record = FirstKey();
  std::uint8_t block[kKeyBlockSize];
  const PinKey longPin{std::string_view("1357924680135792")};
  // The PIN serves as both key PIN and IV PIN. All sixteen digits take part, so the block must
  // equal the long-PIN fixture.
  EncryptRecord(longPin, longPin, record.data(), record.size(), block);
  EXPECT_EQ(Bytes(block, block + kKeyBlockSize), FromHex(kGoldenKeyBlockLongPin));

  // Its first six digits are another key (zero fill after the digits) and another IV.
  const PinKey shortPin{std::string_view(kPin)};
  std::uint8_t shortBlock[kKeyBlockSize];
  EncryptRecord(shortPin, shortPin, record.data(), record.size(), shortBlock);
  // The key file has four bytes before its first record block, so that block starts at offset 4.
  const Bytes fileRecord = FromHex(kGoldenKeyFile);
  // The six-digit PIN gives exactly the first block of the key file written by the store.
  EXPECT_EQ(Bytes(shortBlock, shortBlock + kKeyBlockSize),
            Bytes(fileRecord.begin() + 4, fileRecord.begin() + 4 + kKeyBlockSize));
}

}  // namespace
}  // namespace ravo::test
