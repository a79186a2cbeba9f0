// Assertions on what a program asked of the test double.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/double/fake_platform.h"

namespace harness {

// Expects exactly one open, of `name` with these access, sharing and flags;
// gives that call (an empty one when there was none).
inline platform::Call expect_single_open(const platform::FakePlatform& fake,
                                         const std::string& name, std::uint32_t access,
                                         std::uint32_t share, std::uint32_t flags) {
    std::vector<platform::Call> opens = fake.calls_of(platform::Op::open);
    EXPECT_EQ(opens.size(), 1u) << "opens";
    if (opens.empty()) return {};
    EXPECT_EQ(opens[0].name, name);
    EXPECT_EQ(opens[0].access, access) << "access";
    EXPECT_EQ(opens[0].share, share) << "share mode";
    EXPECT_EQ(opens[0].flags, flags) << "flags";
    return opens[0];
}

}  // namespace harness
