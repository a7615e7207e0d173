/*
 * Checks that `maximum` returns 5 when both arguments tie at 5.
 */
#include <gtest/gtest.h>

#include "bounds.h"

TEST(Smoke, Builds) { EXPECT_EQ(skarnel::maximum(5, 5), 5); }
