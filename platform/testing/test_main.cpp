// Test main: every test binary gets a fresh temporary registry folder, so tests
// never touch a user's store.
#include <gtest/gtest.h>

#include "platform/testing/registry_environment.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new tolvex::testing::RegistryEnvironment);
  return RUN_ALL_TESTS();
}
