// SPDX-License-Identifier: Apache-2.0
// Loading the issuing server's certificate and key: what it refuses and why.
#include <gtest/gtest.h>

#include <string>

#include "FakeFileSystem.h"
#include "TestCertificates.h"
#include "crypto/Tls.h"

namespace ravo {
namespace {

using testing::TestCa;
using testing::TestIdentity;

// The error texts checked below quote these paths word for word.
constexpr char kCert[] = "/etc/issuer/cert.pem";
constexpr char kKey[] = "/etc/issuer/key.pem";

class TlsServerContextTest : public ::testing::Test {
 protected:
  // Both parent directories exist before any test adds files under /etc/issuer.
  void SetUp() override {
    files_.AddDirectory("/etc");
    files_.AddDirectory("/etc/issuer");
  }

  void Put(const char* path, const std::string& text, unsigned mode) {
    files_.AddFile(path, Bytes(text.begin(), text.end()), mode);
  }

  // Passes the fake file system and both paths. A null result means refusal, with the reason in
  // error_.
  std::unique_ptr<TlsServerContext> Load() {
    return TlsServerContext::Load(files_, kCert, kKey, error_);
  }

  // Built on first call and then shared, so every identity in the fixture is issued by one CA.
  static const TestCa& Ca() {
    static const TestCa ca("RAVO test CA");
    return ca;
  }

  FakeFileSystem files_;
  std::string error_;
};

TEST_F(TlsServerContextTest, LoadsAPrivateKeyAndItsCertificateWithTheChainAfterIt) {
  const TestIdentity server = Ca().IssueServer({"IP:127.0.0.1"});
  // Owner-only modes 0600 and 0400 are accepted. The certificate file holds the server certificate
  // with the CA certificate after it, at mode 0644.
  for (const unsigned mode : {0600u, 0400u}) {
    SCOPED_TRACE(mode);
    Put(kCert, server.certPem + Ca().certPem(), 0644);
    Put(kKey, server.keyPem, mode);
    EXPECT_NE(Load(), nullptr) << error_;
  }
}

TEST_F(TlsServerContextTest, RefusesAKeyFileOthersCanReach) {
  const TestIdentity server = Ca().IssueServer({"IP:127.0.0.1"});
  Put(kCert, server.certPem, 0644);
  // Every mode with a group or other bit set is refused, whether the bit is read or write. The
  // message names the key file and suggests chmod 600.
  for (const unsigned mode : {0644u, 0640u, 0604u, 0660u, 0602u}) {
    SCOPED_TRACE(mode);
    Put(kKey, server.keyPem, mode);
    EXPECT_EQ(Load(), nullptr);
    EXPECT_NE(error_.find("the key file /etc/issuer/key.pem is open to other users"),
              std::string::npos)
        << error_;
    EXPECT_NE(error_.find("chmod 600"), std::string::npos) << error_;
  }
}

TEST_F(TlsServerContextTest, RefusesMissingUnusableAndMismatchedFilesSayingWhich) {
  const TestIdentity server = Ca().IssueServer({"IP:127.0.0.1"});
  // A second identity from the same CA, so its key is well formed but does not match the server
  // certificate.
  const TestIdentity other = Ca().IssueServer({"IP:127.0.0.1"});
  struct Case {
    const char* name;
    std::string cert;  // empty: no file
    std::string key;
    std::string reason;
  };
  const Case cases[] = {
      {"no certificate file", "", server.keyPem, "cannot read the certificate file"},
      {"no key file", server.certPem, "", "cannot read the key file"},
      {"certificate file without PEM", "not a certificate", server.keyPem,
       "no usable PEM certificate in /etc/issuer/cert.pem"},
      {"key file holding a certificate", server.certPem, server.certPem,
       "no usable unencrypted PEM private key in /etc/issuer/key.pem"},
      {"key of another certificate", server.certPem, other.keyPem,
       "the key in /etc/issuer/key.pem does not belong to the certificate in "
       "/etc/issuer/cert.pem"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both files are removed first, so each case starts with only the files it names. An empty
    // string means that file is absent.
    files_.Remove(kCert);
    files_.Remove(kKey);
    if (!c.cert.empty())
      Put(kCert, c.cert, 0644);
    if (!c.key.empty())
      Put(kKey, c.key, 0600);
    EXPECT_EQ(Load(), nullptr);
    EXPECT_NE(error_.find(c.reason), std::string::npos) << error_;
  }
}

// An empty file, a lone private key and non-PEM text all give null and the same exact error.
TEST(TlsClientTest, RefusesACaFileWithoutCertificates) {
  const TestIdentity server = TestCa("RAVO test CA").IssueServer({"IP:127.0.0.1"});
  // A key alone is no CA; an empty file neither.
  for (const std::string& pem : {std::string(), server.keyPem, std::string("garbage\n")}) {
    std::string error;
    EXPECT_EQ(MakeTlsSockets(nullptr, pem, error), nullptr);
    EXPECT_EQ(error, "no certificate in the CA file");
  }
}

}  // namespace
}  // namespace ravo
