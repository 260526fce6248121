// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <string>

#include "ScriptedUi.h"
#include "pin/PinRules.h"

namespace ravo {
namespace {

struct PatternCase {
  std::u16string pin;
  bool accepted;
  const char* why;
};

// A PIN is refused when it has more than two repeats, or more than two ascending steps, or more
// than two descending steps, counted anywhere in the PIN rather than only in one run. For example,
// "12934056" has 1→2, 3→4 and 5→6: three ascending steps, and it is refused. Steps are ±1 with no
// wrap between 9 and 0, and a non-digit counts as 0.
TEST(CheckPinPatternTest, CountsRepeatsAndStepsOverTheWholePin) {
  const PatternCase cases[] = {
      {u"111111", false, "six equal digits: five repeats"},
      {u"1150770992", false, "three doubled digits apart from each other"},
      {u"12934056", false, "three ascending steps apart from each other"},
      {u"21875406", false, "three descending steps apart from each other"},
      {u"1150779", true, "two repeats"},
      {u"1293407", true, "two ascending steps"},
      {u"2187506", true, "two descending steps"},
      {u"1290553987445", true, "two of each kind at once"},
      {u"1234", false, "a run of three ascending steps"},
      {u"4321", false, "a run of three descending steps"},
      {u"1111", false, "three repeats in four digits"},
      {u"123", true, "two ascending steps are the most allowed"},
      {u"321", true, "two descending steps are the most allowed"},
      {u"111", true, "two repeats are the most allowed"},
      {u"9012", true, "9 to 0 is no step: there is no wrap-around"},
      {u"09876", false, "0 to 9 is no step, the three after it are"},
      {u"0987", true, "0 to 9 is no step, two after it"},
      {u"1357913579135791", true, "sixteen digits without steps or repeats"},
      {u"", true, "nothing to compare"},
      {u"7", true, "one character: nothing to compare"},
      {u"a1a1a1", false, "a non-digit counts as 0: three steps 0 to 1"},
  };
  for (const PatternCase& c : cases) {
    // The trace names the PIN and the reason, so a failing row is identifiable.
    SCOPED_TRACE(testing::Narrow(c.pin) + ": " + c.why);
    EXPECT_EQ(CheckPinPattern(c.pin), c.accepted);
  }
}

// Lengths 6 to 16 inclusive pass; 0, 5 and 17 fail.
TEST(PinLengthTest, SixToSixteenCharacters) {
  const std::pair<std::u16string, bool> cases[] = {
      {u"", false},
      {u"12345", false},
      {u"135790", true},
      {u"1357913579135791", true},
      {u"13579135791357913", false},
  };
  for (const auto& [pin, ok] : cases) {
    SCOPED_TRACE(std::to_string(pin.size()) + " characters");
    EXPECT_EQ(PinLengthOk(pin), ok);
  }
}

}  // namespace
}  // namespace ravo
