// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <string>

#include "server/ClientBudget.h"

namespace ravo::server {
namespace {

TEST(ClientBudgetTest, AClientSpendsItsShareThenRefillsSteadilyWhateverOthersDo) {
  ClientBudget budget(4);
  const std::int64_t t = 1'000'000;
  for (int i = 0; i < 4; ++i)
    EXPECT_TRUE(budget.Spend("a", t)) << i;
  EXPECT_FALSE(budget.Spend("a", t));
  EXPECT_TRUE(budget.Exhausted("a", t));
  EXPECT_TRUE(budget.Spend("b", t)) << "another client has its own";
  // A quarter of a minute gives one back, not the whole budget.
  EXPECT_FALSE(budget.Spend("a", t + 14'999));
  EXPECT_TRUE(budget.Spend("a", t + 15'000));
  EXPECT_FALSE(budget.Spend("a", t + 15'000));
  // Never more than the budget, however long the client waited.
  for (int i = 0; i < 4; ++i)
    EXPECT_TRUE(budget.Spend("a", t + 3'600'000)) << i;
  EXPECT_FALSE(budget.Spend("a", t + 3'600'000));
  // A clock stepping back does not hand out more.
  EXPECT_FALSE(budget.Spend("a", t));
}

TEST(ClientBudgetTest, ManyClientsStayWithinTheTableAndTheBusyOnesStayHeld) {
  ClientBudget budget(2, 100);
  const std::int64_t t = 5'000'000;
  ASSERT_TRUE(budget.Spend("flooder", t));
  ASSERT_TRUE(budget.Spend("flooder", t));
  // Far more passing clients than the table holds, all within the same minute.
  for (int i = 0; i < 10'000; ++i)
    EXPECT_TRUE(budget.Spend("passer" + std::to_string(i), t + 1)) << i;
  // The flooder was the oldest and may have been forgotten to make room; it gets at most a fresh
  // budget, never an unbounded one.
  int spent = 0;
  while (budget.Spend("flooder", t + 2) && spent < 10)
    ++spent;
  EXPECT_LE(spent, 2);
}

}  // namespace
}  // namespace ravo::server
