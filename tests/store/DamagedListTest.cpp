// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "StoreWorld.h"

// Key and service files damaged on disk, read with the right PIN: the load refuses them (never an
// empty list in their place), the salvage keeps every record that is still whole and decrypts,
// and the damaged bytes are kept aside before anything is written over them.

namespace ravo::test {
namespace {

using Op = FakeFileSystem::Op;

const PinKey kPin{std::string_view("135792")};
const std::vector<std::string> kCodes{"A1", "B2", "C3"};

KeyRecord Key(const std::string& code) {
  return MakeKeyRecord(code, Bytes(kOtpSeedSize, static_cast<std::uint8_t>(code[0])), "SN-" + code,
                       "20301231");
}
ServiceRecord Service(const std::string& code) {
  ServiceRecord s = MakeServiceRecord(code, "Name " + code, "Help " + code);
  SetOtpState(s, "202612120930", 3);
  return s;
}

struct World {
  StoreWorld world;
  World() {
    world.CreateDirectories();
    auto store = world.Make();
    EXPECT_EQ(store->RegisterPin(kPin), 0);
    for (const std::string& code : kCodes) {
      EXPECT_EQ(store->AddKey(kPin, Key(code)), 0);
      EXPECT_EQ(store->AddService(kPin, Service(code)), 0);
    }
  }
  std::string Path(const char* name) const { return StoreWorld::StoreDir() + "/" + name; }
};

struct Damage {
  std::string what;
  Bytes bytes;
  // The records whose blocks are untouched.
  std::vector<std::string> intact;
};

// Every cut at a record boundary and one byte either side of it, and a flipped byte at the start
// of the count and of every field of every record.
std::vector<Damage> Damages(const Bytes& file, std::size_t block,
                            const std::vector<std::size_t>& fieldOffsets) {
  std::vector<Damage> out;
  auto wholeBefore = [&](std::size_t size) {
    std::vector<std::string> kept;
    for (std::size_t i = 0; i < kCodes.size() && 4 + (i + 1) * block <= size; ++i)
      kept.push_back(kCodes[i]);
    return kept;
  };
  for (std::size_t r = 0; r <= kCodes.size(); ++r) {
    const std::size_t boundary = 4 + r * block;
    for (const std::size_t size : {boundary - 1, boundary, boundary + 1}) {
      if (size == file.size())
        continue;  // not damaged
      Bytes cut = file;
      cut.resize(size);
      out.push_back({"cut to " + std::to_string(size), cut, wholeBefore(size)});
    }
  }
  for (std::size_t at = 0; at < 4; ++at) {
    Bytes flipped = file;
    flipped[at] ^= 0xFF;
    out.push_back({"count byte " + std::to_string(at), flipped, kCodes});
  }
  for (std::size_t r = 0; r < kCodes.size(); ++r) {
    for (const std::size_t offset : fieldOffsets) {
      Bytes flipped = file;
      flipped[4 + r * block + offset] ^= 0x5A;
      std::vector<std::string> kept = kCodes;
      kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(r));
      out.push_back(
          {"record " + std::to_string(r) + " field at " + std::to_string(offset), flipped, kept});
    }
  }
  return out;
}

struct ListFile {
  const char* name;
  std::size_t block;
  std::vector<std::size_t> fields;
  bool isKeyFile;
};

const ListFile kListFiles[] = {
    {kKeyFileName,
     kKeyBlockSize,
     {key_field::kServiceCode, key_field::kOtpSeed, key_field::kOtpSN, key_field::kExpireDate},
     true},
    {kServiceFileName,
     kServiceBlockSize,
     {service_field::kServiceCode, service_field::kServiceName, service_field::kHelpDeskInfo,
      service_field::kLastOtpTime, service_field::kGenerationCounter},
     false},
};

TEST(DamagedLists, EveryCutAndFlipIsRefusedKeptAsideAndWhatIsWholeGoesOn) {
  for (const ListFile& list : kListFiles) {
    const Bytes original = *World().world.files.Contents(World().Path(list.name));
    for (const Damage& damage : Damages(original, list.block, list.fields)) {
      SCOPED_TRACE(std::string(list.name) + ": " + damage.what);
      World w;
      w.world.files.AddFile(w.Path(list.name), damage.bytes);

      auto store = w.world.Make();
      const int keys = store->LoadKeys(kPin);
      const int services = store->LoadServices(kPin);
      EXPECT_NE(list.isKeyFile ? keys : services, 0) << "a damaged file never loads";
      EXPECT_TRUE(store->ListDamaged());

      ASSERT_EQ(store->SalvageLists(kPin), 0);
      EXPECT_EQ(w.world.files.Contents(w.Path(list.name) + std::string(".damaged")), damage.bytes);
      EXPECT_FALSE(store->ListDamaged());

      // The next start reads the rewritten files as they are.
      auto next = w.world.Make();
      ASSERT_EQ(next->LoadKeys(kPin), 0);
      ASSERT_EQ(next->LoadServices(kPin), 0);
      EXPECT_FALSE(next->ListDamaged());
      // A lost service record leaves its key listed under its code; a lost key takes its
      // service with it.
      EXPECT_EQ(ServiceCodes(*next), list.isKeyFile ? damage.intact : kCodes);
      for (const std::string& code : kCodes) {
        const bool keyKept =
            !list.isKeyFile || std::count(damage.intact.begin(), damage.intact.end(), code) == 1;
        KeyRecord k{};
        ASSERT_EQ(next->FindKey(code, k), keyKept ? 0 : -1) << code;
        if (!keyKept)
          continue;
        EXPECT_EQ(k, Key(code));
        ServiceRecord s{};
        ASSERT_EQ(next->FindService(code, s), 0);
        const bool serviceKept =
            list.isKeyFile || std::count(damage.intact.begin(), damage.intact.end(), code) == 1;
        EXPECT_EQ(s, serviceKept ? Service(code) : MakeServiceRecord(code, code, "")) << code;
      }
    }
  }
}

TEST(DamagedLists, ASecondDamageAddsACopyAndNeverReplacesTheFirst) {
  World w;
  const std::string keyPath = w.Path(kKeyFileName);
  Bytes first = *w.world.files.Contents(keyPath);
  first.pop_back();
  w.world.files.AddFile(keyPath, first);
  ASSERT_EQ(w.world.Make()->SalvageLists(kPin), 0);

  Bytes second = *w.world.files.Contents(keyPath);
  second[4] ^= 1;
  w.world.files.AddFile(keyPath, second);
  // A copy the program may have left half made is no reason to give up the name after it.
  w.world.files.AddFile(keyPath + ".damaged.1.tmp", Bytes{1, 2, 3});
  ASSERT_EQ(w.world.Make()->SalvageLists(kPin), 0);

  EXPECT_EQ(w.world.files.Contents(keyPath + ".damaged"), first);
  EXPECT_EQ(w.world.files.Contents(keyPath + ".damaged.1"), second);
  EXPECT_EQ(w.world.files.Mode(keyPath + ".damaged.1"), kStoreFileMode);
}

// A damaged file stays in place, byte for byte, for as long as its copy cannot be made; every
// save refuses until then, so that nothing but the salvage ever writes over it.
TEST(DamagedLists, ADamagedFileIsNotReplacedWhileItsCopyCannotBeMade) {
  World w;
  const std::string keyPath = w.Path(kKeyFileName);
  Bytes damaged = *w.world.files.Contents(keyPath);
  damaged.resize(damaged.size() - 1);
  w.world.files.AddFile(keyPath, damaged);

  auto store = w.world.Make();
  EXPECT_EQ(store->LoadKeys(kPin), -5);
  EXPECT_EQ(store->LoadServices(kPin), 0);
  w.world.files.FailNth(Op::kCreate, 1, /*sticky=*/true);
  EXPECT_EQ(store->SalvageLists(kPin), -2);
  EXPECT_EQ(store->AddKey(kPin, Key("D4")), -1);
  w.world.files.ClearFaults();
  EXPECT_EQ(w.world.files.Contents(keyPath), damaged);
  EXPECT_FALSE(w.world.files.Exists(keyPath + ".damaged"));
  EXPECT_EQ(ServiceCodes(*store), (std::vector<std::string>{"A1", "B2"})) << "memory is salvaged";

  // The user registers again with the disk working: the copy comes first, then the new list.
  EXPECT_EQ(store->AddKey(kPin, Key("D4")), 0);
  EXPECT_EQ(w.world.files.Contents(keyPath + ".damaged"), damaged);
  auto next = w.world.Make();
  ASSERT_EQ(next->LoadKeys(kPin), 0);
  EXPECT_EQ(next->KeyCount(), 3);
  EXPECT_EQ(next->HasKey("D4"), 1);
}

TEST(DamagedLists, AFileThatIsNotThereIsNoDamage) {
  World w;
  w.world.files.Remove(w.Path(kServiceFileName));
  auto store = w.world.Make();
  EXPECT_EQ(store->LoadServices(kPin), -2);
  EXPECT_FALSE(store->ListDamaged());
}

TEST(DamagedLists, AWrongPinSalvagesNothing) {
  World w;
  Bytes damaged = *w.world.files.Contents(w.Path(kKeyFileName));
  damaged.pop_back();
  w.world.files.AddFile(w.Path(kKeyFileName), damaged);
  auto store = w.world.Make();
  EXPECT_EQ(store->SalvageLists(PinKey(std::string_view("135790"))), -1);
  EXPECT_EQ(w.world.files.Contents(w.Path(kKeyFileName)), damaged);
  EXPECT_FALSE(w.world.files.Exists(w.Path(kKeyFileName) + std::string(".damaged")));
}

}  // namespace
}  // namespace ravo::test
