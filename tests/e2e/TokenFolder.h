// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

namespace ravo::testing {

// A scratch folder per case, /tmp/<prefix>-XXXXXX, with the token's root (`token/`, made by the
// program itself) inside it; removed afterwards.
class TokenFolderTest : public ::testing::Test {
 protected:
  explicit TokenFolderTest(std::string prefix) : prefix_(std::move(prefix)) {}

  void SetUp() override {
    std::string pattern = "/tmp/" + prefix_ + "-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    root_ = dir_ + "/token";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string dir_;
  std::string root_;

 private:
  std::string prefix_;
};

}  // namespace ravo::testing
