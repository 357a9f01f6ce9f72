// SPDX-License-Identifier: LGPL-2.1-or-later
#include "base/text.h"

#include <gtest/gtest.h>

namespace torvel {
namespace {

TEST(WideTextTest, DecodesUtf8AndTakesStrayBytesAsLatin1) {
  struct Case {
    const char* utf8;
    std::wstring wide;
  } cases[] = {
      {"Torvel 4K60", L"Torvel 4K60"},         {"K\xC3\xA4vren", L"K\u00e4vren"},
      {"\xF0\x9F\x8E\xA5", L"\U0001F3A5"},     {"caf\xE9", L"caf\u00e9"},  // a Latin-1 byte
      {"\xE2\x82", L"\u00e2\u0082"},                                       // a sequence cut short
      {"\xC0\xAF", L"\u00c0\u00af"},                                       // overlong
      {"\xED\xA0\x80", L"\u00ed\u00a0\u0080"},                             // a surrogate
  };
  for (const Case& c : cases) EXPECT_EQ(WideText(c.utf8), c.wide) << c.utf8;
}

TEST(WideTextTest, NarrowTextGivesTheUtf8Back) {
  for (const char* text : {"VR2210 USB, Audio Capture 4K", "K\xC3\xA4vren \xE2\x80\x94 \xF0\x9F\x8E\xA5"}) {
    EXPECT_EQ(NarrowText(WideText(text), 1024), text);
  }
}

}  // namespace
}  // namespace torvel
