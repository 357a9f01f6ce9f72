// SPDX-License-Identifier: LGPL-2.1-or-later
// The settings catalogue against a simulated card: values outside a setting never reach the card, and
// a read the card cannot answer with one of the setting's values fails with its reason.
#include "control/settings_catalogue.h"

#include <gtest/gtest.h>

#include "tests/control/open_card_fixture.h"

namespace torvel {
namespace {

class SettingsCatalogueTest : public testing::OpenCardTest {
 protected:
  void SetUp() override { Open(UsbIds{ids::VID_F, ids::PID_F01}); }
};

TEST_F(SettingsCatalogueTest, EveryWordNamesItsValueAndOnlyValuesInRangeParse) {
  for (const Setting& setting : SettingsCatalogue()) {
    SCOPED_TRACE(std::string(setting.name));
    EXPECT_EQ(FindSetting(setting.name), &setting);
    for (const SettingWord& word : setting.words) {
      EXPECT_EQ(ParseSettingValue(setting, word.word), word.value);
      EXPECT_EQ(SettingWordOf(setting, word.value), word.word);
    }
    EXPECT_EQ(ParseSettingValue(setting, std::to_string(setting.maximum)), setting.maximum);
    EXPECT_EQ(ParseSettingValue(setting, std::to_string(setting.maximum + 1)), std::nullopt);
    EXPECT_EQ(ParseSettingValue(setting, "-1"), std::nullopt);
    EXPECT_EQ(ParseSettingValue(setting, "1x"), std::nullopt);
  }
}

TEST_F(SettingsCatalogueTest, RefusalsCarryTheirReasonAndSendNothing) {
  int value = 0;
  EXPECT_EQ(WriteSetting(*control_, *FindSetting("transfer-mode"), 2), 0);  // 2 would still reset a card
  EXPECT_EQ(control_->LastError(), "transfer-mode: 2 is outside 0-1");
  EXPECT_EQ(ReadSetting(*control_, *FindSetting("pixel-format"), value), 0);
  EXPECT_EQ(control_->LastError(), "pixel-format is write-only: the card cannot report it");
  EXPECT_TRUE(WireSinceMark().empty());

  // A card answering 7 for its audio input reports no input the setting knows.
  ASSERT_TRUE(bus().PokeRegister(1, 0x08, {7}));
  value = 3;
  EXPECT_EQ(ReadSetting(*control_, *FindSetting("audio-input"), value), 0);
  EXPECT_EQ(value, 3);
  EXPECT_EQ(control_->LastError(), "audio-input: the card reported a value outside 0-4");

  ASSERT_EQ(WriteSetting(*control_, *FindSetting("audio-input"), 2), 1);
  ASSERT_EQ(ReadSetting(*control_, *FindSetting("audio-input"), value), 1);
  EXPECT_EQ(value, 2);
}

}  // namespace
}  // namespace torvel
