// SPDX-License-Identifier: LGPL-2.1-or-later
// Which capture filter names the card can store and show: UTF-8 text of at most 30 bytes.
#include "control/capture/filter_name.h"

#include <gtest/gtest.h>

namespace torvel {
namespace {

std::string Repeat(const std::string& text, int times) {
  std::string repeated;
  for (int i = 0; i < times; ++i) repeated += text;
  return repeated;
}

TEST(FilterNameTest, TheCardTakesUtf8TextOfAtMost30Bytes) {
  const std::string tooLong = "a capture filter name has at most 30 bytes as the card stores it (UTF-8), not ";
  const std::string notUtf8 = "a capture filter name is UTF-8 text, which byte ";
  struct Case {
    std::string name;
    std::string problem;
  } cases[] = {
      {"", ""},
      {std::string(30, 'a'), ""},
      {std::string(31, 'a'), tooLong + "31"},
      {Repeat("\u20ac", 10), ""},  // "€" is 3 bytes
      {Repeat("\u20ac", 11), tooLong + "33"},
      {Repeat("\u00e9", 15), ""},
      {"Studio \U0001F3A5", ""},
      {"Studio\xff", notUtf8 + "7 (0xFF) is not"},
      {"\xe9t\xe9", notUtf8 + "1 (0xE9) is not"},                     // Latin-1, not UTF-8
      {"ab\xc0\x80", notUtf8 + "3 (0xC0) is not"},                    // an overlong NUL
      {"\xed\xa0\x80", notUtf8 + "1 (0xED) is not"},                  // a surrogate
      {"\xf4\x90\x80\x80", notUtf8 + "1 (0xF4) is not"},              // past U+10FFFF
      {"cut \xe2\x82", notUtf8 + "5 (0xE2) is not"},                  // a sequence cut short
      {"\x80", notUtf8 + "1 (0x80) is not"},                          // a lone continuation byte
      {std::string(40, 'a') + "\xff", notUtf8 + "41 (0xFF) is not"},  // the bytes are judged first
  };
  for (const Case& c : cases) EXPECT_EQ(FilterNameProblem(c.name), c.problem) << c.name;
}

}  // namespace
}  // namespace torvel
