// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace ravo::testing {

// A certificate and its private key, both PEM.
struct TestIdentity {
  std::string certPem;
  std::string keyPem;
};

enum class Validity { kCurrent, kExpired };

// A certificate authority made when the test runs (P-256 keys, SHA-256 signatures), so that no
// key material lives in the tree.
class TestCa {
 public:
  explicit TestCa(const std::string& commonName);
  ~TestCa();
  TestCa(const TestCa&) = delete;
  TestCa& operator=(const TestCa&) = delete;

  const std::string& certPem() const { return certPem_; }

  // A server certificate signed by this CA whose subjectAltName lists `altNames`
  // ("DNS:localhost", "IP:127.0.0.1"); an expired one ended yesterday.
  TestIdentity IssueServer(const std::vector<std::string>& altNames,
                           Validity validity = Validity::kCurrent) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::string certPem_;
};

// Writes `text` to `path` with exactly `mode` as its permissions.
void WriteTestFile(const std::string& path, const std::string& text, unsigned mode = 0600);

}  // namespace ravo::testing
