#pragma once
// Checks shared by the tests of the group and transaction-set write
// interfaces: an operation that reports one code and raises it.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "Tolvex/frame/Codes.h"
#include "Tolvex/tests/support/TestContext.h"
#include "platform/ole/dispatch.h"

namespace tolvex::engine::testing {

struct RaisedReport {
  std::function<void()> call;
  uint32_t code;
};

// Each call reports its code alone and raises it as a dispatch exception.
inline void ExpectRaisedReports(TestContext& ctx, const std::vector<RaisedReport>& cases) {
  for (size_t i = 0; i < cases.size(); ++i) {
    ctx.Clear();
    try {
      cases[i].call();
      ADD_FAILURE() << i << ": no exception";
    } catch (const ole::DispatchException& e) {
      EXPECT_EQ(e.code(), static_cast<int64_t>(codes::MessageNumber(cases[i].code))) << i;
    }
    EXPECT_EQ(ctx.Codes(), (std::vector<uint32_t>{cases[i].code})) << i;
  }
}

}  // namespace tolvex::engine::testing
