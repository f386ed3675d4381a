// MulDiv's rounding and range, and the tick counter.
#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>

#include "win/kernel.h"

namespace {

// The cases expect rounding half away from zero: 3*1/2 = 1.5 gives 2 and -3*1/2 gives -2. A zero
// denominator or a result outside int gives -1, as with INT_MAX*2/1 and INT_MIN*-1. The product
// must not overflow on the way, since INT_MAX*INT_MAX/INT_MAX gives INT_MAX.
TEST(MulDiv, RoundsToNearestAwayFromZeroAndRefusesOverflow) {
  struct Case {
    win::INT number, numerator, denominator, result;
  };
  const Case cases[] = {
      {1, 1, 2, 1},        {3, 1, 2, 2},       {-1, 1, 2, -1},     {-3, 1, 2, -2},
      {1, 1, -2, -1},      {-1, -1, -2, -1},   {5, 2, 3, 3},       {1536, 100, 1024, 150},
      {0, 100, 0, -1},     {1, 0, 7, 0},       {4, 100, 4, 100},   {50, 100, 0, -1},
      {INT_MAX, 2, 2, INT_MAX},                {INT_MAX, INT_MAX, INT_MAX, INT_MAX},
      {INT_MAX, 2, 1, -1}, {INT_MIN, 1, 1, INT_MIN},               {INT_MIN, -1, 1, -1},
      {INT_MIN, 1, -1, -1},                    {2147483647, 100, 4294967, 50000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.number << " * " << c.numerator << " / " << c.denominator);
    EXPECT_EQ(win::MulDiv(c.number, c.numerator, c.denominator), c.result);
  }
}

TEST(GetTickCount, CountsMillisecondsForward) {
  const win::DWORD start = win::GetTickCount();
  usleep(60 * 1000);
  const win::DWORD elapsed = win::GetTickCount() - start;  // unsigned: a wrap is harmless
  // The 5 ms slack allows for tick granularity below the 60 ms slept; the upper bound only catches
  // a counter that is badly off.
  EXPECT_GE(elapsed, 55u);
  EXPECT_LT(elapsed, 60u * 1000u);
}

}  // namespace
