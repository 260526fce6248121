// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "FakeNetAdapters.h"
#include "device/HwInfo.h"
#include "platform/Linux.h"
#include "store/TokenStore.h"

// The store on the machine's own file system and clock.

namespace ravo::test {
namespace {

class TempRoot {
 public:
  TempRoot() {
    std::string pattern = (std::filesystem::temp_directory_path() / "ravo-store-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempRoot() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Sets TZ for the object's lifetime and calls tzset so that local-time conversions in the process
// see the new zone at once. The destructor puts back the saved value, or unsets TZ when none was
// saved, and then calls tzset again.
class ScopedTz {
 public:
  explicit ScopedTz(const char* tz) {
    if (const char* old = std::getenv("TZ"))
      saved_ = old;
    ::setenv("TZ", tz, 1);
    ::tzset();
  }
  ~ScopedTz() {
    if (saved_.empty()) {
      ::unsetenv("TZ");
    } else {
      ::setenv("TZ", saved_.c_str(), 1);
    }
    ::tzset();
  }

 private:
  std::string saved_;
};

// Masks off the file-type bits and keeps the permission bits together with setuid, setgid and
// sticky. A failing stat is recorded as a test failure, and because st is zero-initialised the
// function then returns 0.
unsigned ModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// Each test gets a store under a new temporary root, backed by the real Linux file system and
// clock and one fake adapter. The store's directories are created before the test body runs.
class LinuxStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    adapters.Add(2, "eth0", {0x02, 0xFC, 0x00, 0x00, 0x00, 0x01});
    store = std::make_unique<TokenStore>(*files, adapters, *clock, root.path() + "/app/res",
                                         root.path() + "/app/ico");
    ASSERT_EQ(store->CreateDirectories(), 0);
  }

  // Computes the binding value for the store's directory through the same file system, adapters
  // and clock that the store itself was given.
  Bytes HwInfoNow() {
    std::uint8_t value[kHwInfoSize] = {};
    EXPECT_EQ(HwInfo(*files, adapters, *clock, store->Directory(), value), 0);
    return Bytes(value, value + kHwInfoSize);
  }

  // root is declared before store, so it is built first and its path is ready for SetUp. It is
  // destroyed last, after the store.
  TempRoot root;
  std::unique_ptr<FileSystem> files = MakeLinuxFileSystem();
  std::unique_ptr<Clock> clock = MakeSystemClock();
  FakeNetAdapters adapters;
  std::unique_ptr<TokenStore> store;
  const PinKey pin{std::string_view("135792")};
};

TEST_F(LinuxStoreTest, BindingSurvivesRewritesAndTimeZones) {
  const Bytes first = HwInfoNow();
  ASSERT_EQ(store->RegisterPin(pin), 0);
  ASSERT_EQ(store->AddKey(pin, MakeKeyRecord("A1", Bytes(64, 1), "SN", "20301231")), 0);
  ASSERT_EQ(store->AddService(pin, MakeServiceRecord("A1", "n", "h")), 0);
  // ChangePin rewrites every store file, so a binding that depended on the files' times or
  // contents would change here.
  ASSERT_EQ(store->ChangePin(pin, PinKey(std::string_view("8642097531"))), 0);
  EXPECT_EQ(HwInfoNow(), first) << "after the store files were rewritten";
  {
    // The POSIX TZ form for a zone nine hours ahead of UTC. The binding and CheckDevice must give
    // the same answer under it.
    ScopedTz seoul("KST-9");
    EXPECT_EQ(HwInfoNow(), first) << "TZ=KST-9";
    EXPECT_EQ(store->CheckDevice(), 0);
  }
  {
    // A zone with daylight-saving rules, as a second check that local time plays no part in the
    // binding.
    ScopedTz newYork("EST5EDT,M3.2.0,M11.1.0");
    EXPECT_EQ(HwInfoNow(), first) << "TZ=EST5EDT";
    EXPECT_EQ(store->CheckDevice(), 0);
  }
}

TEST_F(LinuxStoreTest, RecreatedDirectoryIsAnotherStore) {
  ASSERT_EQ(store->RegisterPin(pin), 0);
  const Bytes auth = [&] {
    // Keeps the authentication file's bytes, which carry the binding made for the original
    // directory.
    std::ifstream in(store->AuthPath(), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }();
  std::filesystem::remove_all(store->Directory());
  // Birth times have a resolution of seconds in the binding.
  ::sleep(1);
  // The recreated directory is a new directory on disk, so the binding computed for it differs
  // from the one saved earlier.
  ASSERT_EQ(store->CreateDirectories(), 0);
  {
    std::ofstream out(store->AuthPath(), std::ios::binary);
    out.write(reinterpret_cast<const char*>(auth.data()),
              static_cast<std::streamsize>(auth.size()));
  }
  // The copied file still holds the old directory's binding, so CheckDevice reports the mismatch
  // with -3.
  EXPECT_EQ(store->CheckDevice(), -3);
}

TEST_F(LinuxStoreTest, FilesArePrivateWhateverTheUmask) {
  // With umask 0 nothing is taken away from the modes the store requests, so the modes checked
  // below are the ones the store sets itself.
  const mode_t old = ::umask(0);
  ASSERT_EQ(store->RegisterPin(pin), 0);
  ASSERT_EQ(store->SaveKeys(pin), 0);
  ASSERT_EQ(store->WriteLogo("A1.bmp", AsBytes("BM")), 0);
  ::umask(old);
  EXPECT_EQ(ModeOf(store->AuthPath()), 0600u);
  EXPECT_EQ(ModeOf(store->KeyPath()), 0600u);
  EXPECT_EQ(ModeOf(store->IconDirectory() + "/A1.bmp"), 0600u);
  EXPECT_EQ(ModeOf(store->Directory()), 0700u);
  EXPECT_EQ(ModeOf(store->IconDirectory()), 0700u);
  // The parent directory that CreateDirectories makes is also expected to be owner-only.
  EXPECT_EQ(ModeOf(root.path() + "/app"), 0700u);
}

}  // namespace
}  // namespace ravo::test
