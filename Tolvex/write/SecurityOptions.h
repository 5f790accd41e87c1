#pragma once
// The four security options of a group or transaction set being written
// (0 security, 1 authentication, 2 encryption, 3 kept only), as their
// automation objects read and set them.
#include <array>
#include <cstdint>

namespace tolvex::engine {

class InterchangeContext;

// 0..3: 1 or 0; another index reports 0x80002FFA (the index) and yields 0.
int16_t GetSecurityOption(InterchangeContext* context, const char* method, const std::array<int32_t, 4>& options,
                          int32_t index);
// Stores 0 or 1; another value reports 0x80002FFC, another index 0x80002FFA.
void StoreSecurityOption(InterchangeContext* context, const char* method, std::array<int32_t, 4>& options,
                         int32_t index, int16_t value);
// Throws ole::DispatchException with the code's message number and text; nothing for 0.
void ThrowIfFailed(uint32_t code);

}  // namespace tolvex::engine
