// SPDX-License-Identifier: Apache-2.0
#include "server/TlsConfig.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "TestCertificates.h"

namespace ravo::http {
namespace {

using ravo::testing::WriteTestFile;

class TlsConfigTest : public ::testing::Test {
 protected:
  // mkdtemp rewrites the X's in place, so the pattern must be a writable array.
  void SetUp() override {
    char pattern[] = "/tmp/ravo-tls-config-XXXXXX";
    folder_ = ::mkdtemp(pattern);
    // Only this identity matches cert.pem; other-key.pem comes from a second certificate and is
    // there for the mismatch case.
    const auto identity = ca_.IssueServer({"IP:127.0.0.1"});
    const auto other = ca_.IssueServer({"DNS:other.test"});
    WriteTestFile(Path("cert.pem"), identity.certPem, 0644);
    WriteTestFile(Path("key.pem"), identity.keyPem, 0600);
    WriteTestFile(Path("other-key.pem"), other.keyPem, 0600);
    // The same good key under modes 0640 (group-readable), 0604 (readable by others) and 0000
    // (unreadable), so each refusal is down to its mode alone.
    WriteTestFile(Path("open-key.pem"), identity.keyPem, 0640);
    WriteTestFile(Path("world-key.pem"), identity.keyPem, 0604);
    WriteTestFile(Path("locked-key.pem"), identity.keyPem, 0000);
    WriteTestFile(Path("garbage.pem"), "not a certificate\n", 0600);
  }
  // Removes the folder and everything written into it, so each test starts from a fresh folder.
  void TearDown() override { std::filesystem::remove_all(folder_); }

  std::string Path(const std::string& name) const { return folder_ + "/" + name; }

  // A member initializer, so the CA exists before SetUp issues certificates from it.
  ravo::testing::TestCa ca_{"RAVO TLS config test CA"};
  std::string folder_;
};

TEST_F(TlsConfigTest, LoadsAMatchingPair) {
  std::string error;
  const auto config = TlsConfig::Load(Path("cert.pem"), Path("key.pem"), &error);
  ASSERT_NE(config, nullptr) << error;
  EXPECT_TRUE(error.empty());
}

// Each refusal returns nothing, and its message must contain the full path of the file at fault
// along with a word of the reason.
TEST_F(TlsConfigTest, RefusesWithTheFileAndTheReason) {
  struct Case {
    const char* cert;
    const char* key;
    const char* namedPath;  // the path the message must name
    const char* reason;     // and a word of the reason
  };
  const Case cases[] = {
      {"cert.pem", "open-key.pem", "open-key.pem", "group or others"},
      {"cert.pem", "world-key.pem", "world-key.pem", "group or others"},
      {"cert.pem", "missing-key.pem", "missing-key.pem", "No such file"},
      {"missing-cert.pem", "key.pem", "missing-cert.pem", "No such file"},
      {"cert.pem", "other-key.pem", "other-key.pem", "does not match"},
      {"garbage.pem", "key.pem", "garbage.pem", "certificate"},
      {"cert.pem", "garbage.pem", "garbage.pem", "private key"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.cert) + " + " + c.key);
    std::string error;
    EXPECT_EQ(TlsConfig::Load(Path(c.cert), Path(c.key), &error), nullptr);
    // The full path is matched, not just the file name, so the message must say which file in the
    // folder failed.
    EXPECT_NE(error.find(Path(c.namedPath)), std::string::npos) << error;
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
}

TEST_F(TlsConfigTest, RefusesAKeyItCannotRead) {
  // Mode 0000 does not stop root, so the refusal this test expects could not happen.
  if (::geteuid() == 0)
    GTEST_SKIP() << "root reads a file whatever its mode";
  std::string error;
  EXPECT_EQ(TlsConfig::Load(Path("cert.pem"), Path("locked-key.pem"), &error), nullptr);
  // The reason is the system's text for EACCES, from failing to open the file.
  EXPECT_NE(error.find("Permission denied"), std::string::npos) << error;
}

}  // namespace
}  // namespace ravo::http
