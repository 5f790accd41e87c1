#pragma once
// The string numbers of the eight tables: each table's first number and the
// numbers of its block that no code takes.
#include <array>
#include <cstdint>

namespace tolvex::editor {

inline constexpr uint32_t kEdifactElementFirstId = 10001;
inline constexpr std::array<uint32_t, 1> kEdifactElementSkippedIds{10062};
inline constexpr uint32_t kEdifactSegmentFirstId = 15001;
inline constexpr uint32_t kEdifactCompositeFirstId = 20001;
inline constexpr std::array<uint32_t, 1> kEdifactCompositeSkippedIds{20200};
inline constexpr uint32_t kEdifactMessageFirstId = 25001;
inline constexpr std::array<uint32_t, 1> kEdifactMessageSkippedIds{25062};
inline constexpr uint32_t kEdifactLastId = 25158;

inline constexpr uint32_t kX12ElementFirstId = 30001;
inline constexpr std::array<uint32_t, 2> kX12ElementSkippedIds{30062, 30698};
inline constexpr uint32_t kX12SegmentFirstId = 35001;
inline constexpr uint32_t kX12CompositeFirstId = 40001;
inline constexpr uint32_t kX12TransactionSetFirstId = 45001;
inline constexpr std::array<uint32_t, 1> kX12TransactionSetSkippedIds{45062};

}  // namespace tolvex::editor
