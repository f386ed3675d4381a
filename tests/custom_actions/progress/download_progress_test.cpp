// The tick arithmetic and text pacing of a download, driven through whole
// report sequences as the download service sends them.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "custom_actions/download_progress.h"

namespace {

using custom_actions::DownloadProgress;

// Status codes of the reports the download service sends: begin of data, data, and end of data.
constexpr std::uint32_t kBegin = 4;
constexpr std::uint32_t kData = 5;
constexpr std::uint32_t kEnd = 6;

struct Report {
  std::uint32_t status;
  std::uint32_t bytes;
};

// Plays data reports (with BEGIN at time 0) and returns the ticks sent per report.
std::vector<std::uint32_t> Play(DownloadProgress& progress, std::uint32_t total, const std::vector<Report>& reports) {
  std::vector<std::uint32_t> sent;
  for (const Report& report : reports) {
    if (report.status == kBegin) progress.OnBeginData(0);
    // The end report stands for all the bytes, so the last call can fill the bar to its budget.
    const std::uint32_t bytes = report.status == kEnd ? total : report.bytes;
    // The last argument is true only for the end report.
    sent.push_back(progress.TakeTicks(bytes, total, report.status == kEnd));
  }
  return sent;
}

std::uint32_t Sum(const std::vector<std::uint32_t>& ticks) {
  std::uint32_t sum = 0;
  for (std::uint32_t t : ticks) sum += t;
  return sum;
}

TEST(DownloadProgress, BudgetIsTheTickCountButAtLeastFour) {
  const struct {
    std::int32_t ticks;
    std::uint32_t budget;
  } cases[] = {{10, 10}, {2, 4}, {4, 4}, {0, 4}, {-7, 4}, {100, 100}};
  for (const auto& c : cases) {
    DownloadProgress progress(c.ticks);
    EXPECT_EQ(progress.TickBudget(), c.budget) << c.ticks;
    EXPECT_EQ(progress.TicksLeft(), c.budget) << c.ticks;
  }
}

TEST(DownloadProgress, TicksFollowTheBytesAndTheBarEndsExactlyFull) {
  DownloadProgress progress(100);
  const auto sent = Play(progress, 1000,
                         {{kBegin, 0}, {kData, 4}, {kData, 5}, {kData, 333}, {kData, 334}, {kData, 999}, {kEnd, 0}});
  // 4 bytes: 0.4 rounds to 0; 5 bytes: 0.5 rounds to 1; 333: 33 due, 1 sent.
  EXPECT_EQ(sent, (std::vector<std::uint32_t>{0, 0, 1, 32, 0, 67, 0}));
  // The ticks sent per report add up to the whole budget, with nothing left over.
  EXPECT_EQ(Sum(sent), 100u);
  EXPECT_EQ(progress.TicksLeft(), 0u);
}

TEST(DownloadProgress, UnknownTotalSendsEverythingAtTheEnd) {
  DownloadProgress progress(100);
  const auto sent = Play(progress, 0, {{kBegin, 0}, {kData, 50000}, {kData, 900000}, {kEnd, 0}});
  // With a total of 0 no share of the bar can be computed, so every tick waits for the end report.
  EXPECT_EQ(sent, (std::vector<std::uint32_t>{0, 0, 0, 100}));
}

TEST(DownloadProgress, FindingResourceTakesOneTickFromTheBudget) {
  DownloadProgress progress(100);
  // Each lookup sends one tick and takes it from the budget, so the data phase scales over 98: 100
  // of 200 bytes gives 49, the end sends the other 49, and with the two lookups the bar reaches
  // 100.
  EXPECT_EQ(progress.OnFindingResource(), 1u);
  EXPECT_EQ(progress.OnFindingResource(), 1u);
  EXPECT_EQ(progress.TickBudget(), 98u);
  const auto sent = Play(progress, 200, {{kBegin, 0}, {kData, 100}, {kEnd, 0}});
  EXPECT_EQ(sent, (std::vector<std::uint32_t>{0, 49, 49}));
  EXPECT_EQ(Sum(sent) + 2, 100u);
}

TEST(DownloadProgress, MoreLookupsThanTicksNeverOverrunTheBar) {
  DownloadProgress progress(4);
  std::uint32_t sent = 0;
  for (int i = 0; i < 6; ++i) sent += progress.OnFindingResource();
  // Lookups stop sending once the budget of four is spent, so six lookups send four ticks and the
  // data phase has none left.
  EXPECT_EQ(sent, 4u);
  EXPECT_EQ(progress.TickBudget(), 0u);
  EXPECT_EQ(Sum(Play(progress, 10, {{kBegin, 0}, {kData, 5}, {kEnd, 0}})), 0u);
}

TEST(DownloadProgress, MoreBytesThanAnnouncedNeverOverrunTheBar) {
  DownloadProgress progress(10);
  const auto sent = Play(progress, 100, {{kBegin, 0}, {kData, 300}, {kData, 400}, {kEnd, 0}});
  // Bytes beyond the announced total are capped: reports of three and four times the total still
  // send only the ten ticks in all.
  EXPECT_EQ(Sum(sent), 10u);
}

TEST(DownloadProgress, TotalsPastTwoGigabytesStillScale) {
  DownloadProgress progress(100);
  const std::uint32_t total = 4000000000u;
  const auto sent = Play(progress, total, {{kBegin, 0}, {kData, 3000000000u}, {kEnd, 0}});
  // 3,000,000,000 of 4,000,000,000 bytes is 75 of 100 ticks; bytes times budget is 3e11 here, well
  // past 32 bits, so the scaling needs wider arithmetic.
  EXPECT_EQ(sent, (std::vector<std::uint32_t>{0, 75, 25}));
}

TEST(DownloadProgress, TicksDueRoundToNearest) {
  const struct {
    std::uint32_t bytes, budget, total;
    std::int64_t due;
  } cases[] = {{1, 1, 2, 1}, {1536, 100, 1024, 150}, {5, 2, 3, 3}, {0, 100, 7, 0}, {7, 100, 0, -1}};
  for (const auto& c : cases)
    EXPECT_EQ(DownloadProgress::TicksDue(c.bytes, c.budget, c.total), c.due) << c.bytes << "/" << c.total;
}

TEST(DownloadProgress, TextsArePacedAfterTheFirstHundredThousandBytes) {
  const struct {
    std::uint32_t status, bytes, now;
    bool sends;
  } steps[] = {
      {kBegin, 0, 0, true},             // the start always shows
      {kData, 99999, 5000, false},      // not before 100,000 bytes
      {kData, 100000, 999, false},      // not within a second of the last
      {kData, 100000, 1000, true},      // a second later
      {kData, 200000, 1500, false},     // a second from the last text, not the last report
      {kData, 300000, 1999, false},
      {kData, 400000, 2000, true},
      {kEnd, 400000, 2001, true},       // the end always shows
  };
  DownloadProgress progress(10);
  for (const auto& step : steps) {
    // BEGIN restarts the clock, so the later times in the table are counted from 0.
    if (step.status == kBegin) progress.OnBeginData(step.now);
    EXPECT_EQ(progress.TakeReportTurn(step.status, step.bytes, step.now), step.sends)
        << "status " << step.status << " bytes " << step.bytes << " at " << step.now;
  }
}

TEST(DownloadProgress, ElapsedTimeSurvivesTheCounterWrapping) {
  const struct {
    std::uint32_t since, now, elapsed;
  } cases[] = {{100, 1100, 1000}, {0xFFFFFF00u, 0x10, 0xFF + 0x10}, {5, 5, 0}};
  for (const auto& c : cases) EXPECT_EQ(DownloadProgress::Elapsed(c.since, c.now), c.elapsed);
  DownloadProgress progress(10);
  progress.OnBeginData(0xFFFFFF00u);
  // The clock starts just before the wrap; at 0x100 well under a second has passed, and at 0x3F0
  // more than a second has.
  EXPECT_FALSE(progress.TakeReportTurn(kData, 200000, 0x100));
  EXPECT_TRUE(progress.TakeReportTurn(kData, 200000, 0x3F0));
}

}  // namespace
