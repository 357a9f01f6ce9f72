// SPDX-License-Identifier: LGPL-2.1-or-later
// A simulated bus with one card of a model, opened through MyUVCControl; the wire mark is set after
// the open, so WireSinceMark shows only what the test itself sent.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "control/my_uvc_control.h"
#include "tests/support/sim_fixture.h"

namespace torvel::testing {

class OpenCardTest : public SimFixture {
 protected:
  void Open(UsbIds model) {
    StartBus(model);
    control_ = std::make_unique<MyUVCControl>(platform());
    ASSERT_EQ(control_->OpenByIds(model.vendorId, model.productId), 1);
    MarkWire();
  }

  std::unique_ptr<MyUVCControl> control_;
};

}  // namespace torvel::testing
