// Fault injection of a simulated station.
#include <gtest/gtest.h>

#include "sim_fixture.h"

namespace {

using sim_test::SimTest;
namespace wire = hei::wire;

TEST_F(SimTest, SilentStationCountsRequestsAndAnswersNothing) {
  dl205sim::Faults silent;
  silent.silent = true;
  StartStations(1, silent);
  for (int i = 0; i < 3; ++i) {
    // Each request is counted but not served, so the writes of 7, 7 never reach memory.
    client_.Send(At(0), wire::kWriteRequest, 0x31, 1, 2, {7, 7});
  }
  EXPECT_TRUE(sim_test::WaitFor([&] { return simulator_.station(0).stats().requests == 3; }));
  EXPECT_EQ(client_.Receive(30), std::nullopt);
  // Silence lifted, a request is answered.
  simulator_.station(0).SetFaults({});
  // Zeros here show that none of the three silenced writes were applied.
  EXPECT_EQ(client_.Exchange(At(0), wire::kReadRequest, 0x31, 1, 2).data,
            (std::vector<uint8_t>{0, 0}))
      << "a silent station serves nothing";
  EXPECT_EQ(client_.Receive(30), std::nullopt);
  const dl205sim::StationStats stats = simulator_.station(0).stats();
  // Four requests in all, three of them dropped while silent and one answered.
  EXPECT_EQ(stats.requests, 4u);
  EXPECT_EQ(stats.droppedRequests, 3u);
  EXPECT_EQ(stats.repliesSent, 1u);
}

TEST_F(SimTest, SilentForTheFirstRequestsIgnoresThemWhateverTheyAre) {
  dl205sim::Faults faults;
  // Drops the first three requests, whatever function they carry. The fourth request is answered.
  faults.silentRequests = 3;
  StartStations(1, faults);
  dl205sim::Station& station = simulator_.station(0);
  for (int i = 0; i < 3; ++i) {
    client_.Send(At(0), wire::kWriteRequest, 0x31, 1, 2, {7, 7});
  }
  EXPECT_EQ(client_.Exchange(At(0), wire::kReadRequest, 0x31, 1, 2).data, (std::vector<uint8_t>{0, 0}))
      << "the fourth is answered, and none of the three writes was served";
  // Setting the faults again counts afresh.
  station.SetFaults(faults);
  client_.Send(At(0), wire::kReadRequest, 0x31, 1, 2);
  EXPECT_TRUE(sim_test::WaitFor([&] { return station.stats().requests == 5; }));
  EXPECT_EQ(client_.Receive(30), std::nullopt);
  EXPECT_EQ(station.stats().droppedRequests, 4u);
  EXPECT_EQ(station.stats().repliesSent, 1u);
}

TEST_F(SimTest, DroppedRequestIsNotServedButDroppedReplyIs) {
  StartStations(1);
  dl205sim::Station& station = simulator_.station(0);
  dl205sim::Faults faults;
  // A share of 1 drops every request.
  faults.dropRequests = 1;
  station.SetFaults(faults);
  client_.Send(At(0), wire::kWriteRequest, 0x31, 1, 2, {1, 0});
  EXPECT_TRUE(sim_test::WaitFor([&] { return station.stats().droppedRequests == 1; }));
  EXPECT_EQ(client_.Receive(30), std::nullopt);
  station.SetFaults({});
  EXPECT_EQ(client_.Exchange(At(0), wire::kReadRequest, 0x31, 1, 2).data,
            (std::vector<uint8_t>{0, 0}));

  faults = {};
  faults.dropReplies = 1;
  station.SetFaults(faults);
  client_.Send(At(0), wire::kWriteRequest, 0x31, 1, 2, {2, 0});
  EXPECT_TRUE(sim_test::WaitFor([&] { return station.stats().droppedReplies == 1; }));
  EXPECT_EQ(client_.Receive(30), std::nullopt);

  station.SetFaults({});
  EXPECT_EQ(client_.Exchange(At(0), wire::kReadRequest, 0x31, 1, 2).data,
            (std::vector<uint8_t>{2, 0}));
  EXPECT_EQ(station.ReadWord(1), 2);
  const dl205sim::StationStats stats = station.stats();
  EXPECT_EQ(stats.droppedRequests, 1u);
  EXPECT_EQ(stats.droppedReplies, 1u);
  // Served counts the first read, the write whose reply was dropped, and this read. That is 3; the
  // dropped request is not counted.
  EXPECT_EQ(stats.served, 3u);
}

TEST_F(SimTest, DuplicatedReplyArrivesTwice) {
  dl205sim::Faults faults;
  faults.duplicateReplies = 1;
  StartStations(1, faults);
  const uint32_t sequence = client_.Send(At(0), wire::kReadRequest, 0x31, 1, 2);
  for (int copy = 0; copy < 2; ++copy) {
    const auto reply = client_.Receive(1000);
    ASSERT_TRUE(reply.has_value()) << "copy " << copy;
    // Both copies carry the same sequence number, and repliesSent counts each copy.
    EXPECT_EQ(reply->header.sequence, sequence);
  }
  EXPECT_EQ(client_.Receive(30), std::nullopt);
  EXPECT_EQ(simulator_.station(0).stats().repliesSent, 2u);
}

TEST_F(SimTest, DelayedReplyComesLaterAndOthersOvertakeIt) {
  StartStations(2);
  dl205sim::Faults slow;
  slow.delayShare = 1;
  // Every reply from station 0 is held back exactly 150 ms, so the reply to the later request at
  // station 1 arrives first.
  slow.delayMinMs = slow.delayMaxMs = 150;
  simulator_.station(0).SetFaults(slow);
  const uint32_t late = client_.Send(At(0), wire::kReadRequest, 0x31, 1, 2);
  const uint32_t prompt = client_.Send(At(1), wire::kReadRequest, 0x31, 1, 2);
  const auto first = client_.Receive(1000);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->header.sequence, prompt);
  const auto second = client_.Receive(2000);
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(second->header.sequence, late);
  EXPECT_EQ(simulator_.station(0).stats().delayed, 1u);
}

TEST_F(SimTest, ErrorStatusRefusesEveryRequestAndChangesNothing) {
  dl205sim::Faults refusing;
  refusing.errorStatus = 0x0ABC;
  StartStations(1, refusing);
  const sim_test::Reply reply = client_.Exchange(At(0), wire::kWriteRequest, 0x31, 1, 2, {5, 5});
  EXPECT_EQ(reply.header.status, 0x0ABC);
  // A refused request gets only the status and no data, and the memory stays 0.
  EXPECT_TRUE(reply.data.empty());
  EXPECT_EQ(simulator_.station(0).ReadWord(1), 0);
  EXPECT_EQ(simulator_.station(0).stats().refused, 1u);
}

TEST_F(SimTest, SharesAreDrawnPerRequest) {
  dl205sim::Faults half;
  half.dropReplies = 0.5;
  // A fixed seed of 7 makes the drop draws repeat from run to run.
  StartStations(1, half, 7);
  constexpr int kRequests = 100;
  for (int i = 0; i < kRequests; ++i) {
    client_.Send(At(0), wire::kReadRequest, 0x31, 1, 2);
  }
  dl205sim::Station& station = simulator_.station(0);
  // Waits until every request is resolved as either sent or dropped, before counting what actually
  // arrives.
  EXPECT_TRUE(sim_test::WaitFor([&] {
    return station.stats().repliesSent + station.stats().droppedReplies == kRequests;
  }));
  // A reply is counted before it leaves: wait for every one counted.
  const uint64_t sent = station.stats().repliesSent;
  uint64_t replies = 0;
  while (replies < sent && client_.Receive(5000)) {
    ++replies;
  }
  EXPECT_EQ(replies, sent);
  // Binomial(100, 0.5), drawn from a fixed seed: inside these bounds unless the share is ignored.
  EXPECT_GT(replies, 20u);
  EXPECT_LT(replies, 80u);
  // Every request that was not answered must be counted as a dropped reply.
  EXPECT_EQ(station.stats().droppedReplies, kRequests - replies);
  EXPECT_EQ(client_.Receive(30), std::nullopt) << "no more replies than counted";
}

TEST(FaultsText, DescribesWhatIsInjected) {
  dl205sim::Faults faults;
  EXPECT_EQ(faults.Describe(), "none");
  EXPECT_FALSE(faults.Any());
  faults.dropReplies = 0.2;
  faults.delayShare = 1;
  faults.delayMinMs = 10;
  faults.delayMaxMs = 40;
  // A share of 0.2 is shown as 20%, and 1 as 100%. Parts are joined with ", ", drop before delay.
  EXPECT_EQ(faults.Describe(), "drop 20% of replies, delay 100% of replies by 10-40 ms");
  faults = {};
  faults.silentRequests = 4;
  EXPECT_TRUE(faults.Any());
  EXPECT_EQ(faults.Describe(), "silent for the first 4 requests");
}

}  // namespace
