// SPDX-License-Identifier: GPL-3.0-or-later
#include "fileio/fileio.h"

#include <gtest/gtest.h>

#ifdef __linux__
#include <sched.h>
#endif

namespace bw {
namespace {

// `taskset -c 0 makesis` must mean one worker, not one per core of the machine.
TEST(UsableCores, FollowTheCoresTheProcessMayUse) {
#ifdef __linux__
    cpu_set_t before;
    CPU_ZERO(&before);
    ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
    int first = 0;
    while (first < CPU_SETSIZE && !CPU_ISSET(first, &before))
        ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    const unsigned pinned = fileio::usableCores();
    ASSERT_EQ(sched_setaffinity(0, sizeof before, &before), 0);
    EXPECT_EQ(pinned, 1u);
    EXPECT_EQ(fileio::usableCores(), static_cast<unsigned>(CPU_COUNT(&before)));
#else
    GTEST_SKIP() << "the affinity is read on Linux only";
#endif
}

} // namespace
} // namespace bw
