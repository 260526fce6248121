// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "FakeNetAdapters.h"
#include "RecordingMessageBoxes.h"
#include "issue/IssueToken.h"
#include "platform/Linux.h"
#include "platform/Platform.h"
#include "store/TokenStore.h"

namespace ravo::testing {

// Counts steps and records the finish without drawing anything; tests read `finished` to see
// whether an issuance ran to its end.
class NoProgress : public IssuanceProgress {
 public:
  int steps = 0;
  bool finished = false;
  void InvalidateScreen() override {}
  void StepProgress() override { ++steps; }
  void RepaintBar() override {}
  void InvalidatePercentText() override {}
  void MarkFinished() override { finished = true; }
};

// A token on the real machine: store files in a temporary root, real sockets with `timeoutMillis`,
// a fixed network adapter so that the binding does not depend on the machine running the test.
class TokenOnDisk : public ::testing::Test {
 protected:
  // The PIN the store is registered with in SetUp and that every Issue passes.
  static constexpr char kPin[] = "583920";

  // The timeout goes to the real sockets, so a hostile-server test can bound how long a silent
  // peer holds the token.
  explicit TokenOnDisk(int timeoutMillis = 5000) : sockets_(MakePosixSockets(timeoutMillis)) {}

  void SetUp() override {
    char pattern[] = "/tmp/ravo-e2e-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root_ = pattern;
    // The store lives in root/res, with root/ico as TokenStore's second path.
    ASSERT_TRUE(files_->CreateDirectory(root_ + "/res", 0700));
    adapters_.Add(2, "eth0", {0x02, 0x00, 0x5E, 0x10, 0x20, 0x30});
    store_ =
        std::make_unique<TokenStore>(*files_, adapters_, *clock_, root_ + "/res", root_ + "/ico");
    // Registering the PIN and saving keys and services before each test gives Snapshot a full
    // store to compare against.
    ASSERT_EQ(store_->RegisterPin(PinKey(std::string_view(kPin))), 0);
    ASSERT_EQ(store_->SaveKeys(PinKey(std::string_view(kPin))), 0);
    ASSERT_EQ(store_->SaveServices(PinKey(std::string_view(kPin))), 0);
  }

  void TearDown() override { std::filesystem::remove_all(root_); }

  int Issue(const std::string& url, std::string_view code) {
    return IssueToken(platform_, messages_, url, code, PinKey(std::string_view(kPin)), *store_,
                      progress_);
  }

  // Every file under the root with its bytes.
  std::map<std::string, std::string> Snapshot() const {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root_)) {
      if (!entry.is_regular_file())
        continue;
      // Files are read up to 1 MiB; a failed read is recorded as "<unreadable>" so the file still
      // takes part in the comparison.
      const auto bytes = files_->ReadFile(entry.path().string(), 1 << 20);
      files[entry.path().string()] = bytes ? std::string(AsText(*bytes)) : "<unreadable>";
    }
    return files;
  }

  // Each member platform_ refers to is declared above it and so is built first; moving platform_
  // above any of them would bind it to an unbuilt object.
  std::unique_ptr<FileSystem> files_ = MakeLinuxFileSystem();
  std::unique_ptr<Clock> clock_ = MakeSystemClock();
  std::unique_ptr<RandomSource> random_ = MakeSystemRandom();
  std::unique_ptr<SocketLayer> sockets_;
  std::unique_ptr<DataConnection> data_ = MakeAlwaysOnDataConnection();
  FakeNetAdapters adapters_;
  Platform platform_{*files_, *clock_, adapters_, *random_, *sockets_, *data_};
  std::string root_;
  // Built in SetUp because it needs root_, which exists only after mkdtemp.
  std::unique_ptr<TokenStore> store_;
  RecordingMessageBoxes messages_;
  NoProgress progress_;
};

}  // namespace ravo::testing
