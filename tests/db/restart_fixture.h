// What the restart writer stores, shared with the test that reads it back.
#pragma once

#include <QtGlobal>

namespace restart {
inline constexpr const char* kProductId = "01jp5a0000aaaaaaaaaaaaaaaa";
inline constexpr const char* kCategoryId = "01jp5a0000cccccccccccccccc";
inline constexpr const char* kCustomerId = "01jp5a0000dddddddddddddddd";
inline constexpr const char* kBillIds[] = {"01jp5a0001bbbbbbbbbbbbbbb1", "01jp5a0002bbbbbbbbbbbbbbb2",
                                           "01jp5a0003bbbbbbbbbbbbbbb3"};
// 2025-03-12T10:30:00 UTC plus a few microseconds beyond the millisecond.
inline constexpr qint64 kBillTime = 1741775400000000 + 123456;
inline constexpr qint64 kMinute = 60'000'000;
}  // namespace restart
