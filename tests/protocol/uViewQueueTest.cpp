/*
 * Checks TViewQueue, a bounded queue of console texts and commands: PushConsole and PushCommand
 * add entries, and Take hands everything pending over as one batch in arrival order. Past the
 * bound the oldest entries are dropped and counted, in total by Dropped and per kind by the next
 * batch's Skipped. Texts are cut to kTextCapacity, pushing does not allocate, and a taken batch
 * stays unchanged while producers go on.
 */
#include "protocol/uViewQueue.h"

#include "AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <charconv>
#include <string>
#include <thread>
#include <vector>

namespace {

// Copies each entry's View into a string so batches compare as plain vectors.
std::vector<std::string> Texts(const TViewQueue::TBatch& batch) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < batch.size(); ++i) out.emplace_back(batch[i].View());
  return out;
}

}  // namespace

TEST(TViewQueue, handsOverBothKindsInArrivalOrder) {
  TViewQueue queue(8);
  queue.PushConsole("S12,3");
  queue.PushCommand("'#5F1;'", true);
  queue.PushConsole("F4");
  queue.PushCommand("'#6F1;'", false);
  const TViewQueue::TBatch batch = queue.Take();
  ASSERT_EQ(batch.size(), 4u);
  EXPECT_EQ(Texts(batch), (std::vector<std::string>{"S12,3", "'#5F1;'", "F4", "'#6F1;'"}));
  EXPECT_EQ(batch[0].Kind, TViewQueue::EKind::Console);
  EXPECT_EQ(batch[1].Kind, TViewQueue::EKind::Command);
  EXPECT_TRUE(batch[1].Forwarded);
  EXPECT_FALSE(batch[3].Forwarded);
  // Take empties the queue, so a second Take right after gets nothing.
  EXPECT_TRUE(queue.Take().empty());
  EXPECT_EQ(queue.Dropped(), 0u);
}

TEST(TViewQueue, textsAreCutToOneMessage) {
  TViewQueue queue(4);
  const std::string longText(400, 'a');
  queue.PushCommand(longText, false);
  // An empty text is still an entry.
  queue.PushConsole("");
  const TViewQueue::TBatch batch = queue.Take();
  ASSERT_EQ(batch.size(), 2u);
  EXPECT_EQ(batch[0].View(), std::string(TViewQueue::kTextCapacity, 'a'));
  EXPECT_EQ(batch[1].View(), "");
}

TEST(TViewQueue, dropsTheOldestPastTheBoundAndCountsThem) {
  TViewQueue queue(4);
  // Bound 4 and 10 pushes: "0" to "5" are dropped, 6 in all, and the newest four remain.
  for (int i = 0; i < 10; ++i) queue.PushConsole(std::to_string(i));
  EXPECT_EQ(queue.Pending(), 4u);
  EXPECT_EQ(queue.Dropped(), 6u);
  EXPECT_EQ(Texts(queue.Take()), (std::vector<std::string>{"6", "7", "8", "9"}));
  // After a wrap of the ring the order still holds.
  for (int i = 10; i < 13; ++i) queue.PushConsole(std::to_string(i));
  // The three new pushes fit the bound, so nothing more is dropped and Dropped stays 6.
  EXPECT_EQ(Texts(queue.Take()), (std::vector<std::string>{"10", "11", "12"}));
  EXPECT_EQ(queue.Dropped(), 6u);
}

// Only the oldest are dropped, so a batch's losses all lie before its first
// entry; it counts them per kind, and the next batch starts from nothing.
TEST(TViewQueue, aBatchCountsPerKindWhatWasDroppedBeforeIt) {
  // Seven pushes into a bound of 4 drop the first three, two commands and "Sa", which gives the 2
  // and 1 below; Dropped keeps the total of 3.
  TViewQueue queue(4);
  queue.PushCommand("'#1F1;'", false);
  queue.PushConsole("Sa");
  queue.PushCommand("'#2F1;'", false);
  queue.PushConsole("Sb");
  queue.PushConsole("Sc");
  queue.PushConsole("Sd");
  queue.PushConsole("Se");
  TViewQueue::TBatch batch = queue.Take();
  EXPECT_EQ(Texts(batch), (std::vector<std::string>{"Sb", "Sc", "Sd", "Se"}));
  EXPECT_EQ(batch.Skipped(TViewQueue::EKind::Command), 2u);
  EXPECT_EQ(batch.Skipped(TViewQueue::EKind::Console), 1u);
  queue.PushConsole("Sf");
  batch = queue.Take();
  EXPECT_EQ(batch.Skipped(TViewQueue::EKind::Command), 0u);
  EXPECT_EQ(batch.Skipped(TViewQueue::EKind::Console), 0u);
  EXPECT_EQ(queue.Dropped(), 3u);
}

TEST(TViewQueue, aBatchStaysUnchangedWhileTheProducersGoOn) {
  TViewQueue queue(2);
  queue.PushConsole("a");
  queue.PushConsole("b");
  const TViewQueue::TBatch batch = queue.Take();
  queue.PushConsole("c");
  queue.PushConsole("d");
  queue.PushConsole("e");
  // Pushes after Take do not reach the batch; "c" is dropped as the third push into a bound of 2.
  EXPECT_EQ(Texts(batch), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(Texts(queue.Take()), (std::vector<std::string>{"d", "e"}));
}

TEST(TViewQueue, pushingAllocatesNothing) {
  TViewQueue queue(64);
  const std::string text(255, 'x');
  const long before = AllocationCount();
  for (int i = 0; i < 1000; ++i) {
    queue.PushConsole(text);
    queue.PushCommand(text, (i & 1) != 0);
  }
  EXPECT_EQ(AllocationCount() - before, 0);
  // 2000 pushes into 64 places keep 64 and drop 1936.
  EXPECT_EQ(queue.Dropped(), 2000u - 64u);
}

// A producer thread outruns the consumer: every entry the consumer sees comes
// in order, none twice, and what it does not see was counted as dropped.
TEST(TViewQueue, aFastProducerKeepsOrderAndTheBound) {
  constexpr int kEntries = 200000;
  TViewQueue queue(256);
  std::atomic<bool> done{false};
  std::thread producer([&] {
    char text[16];
    for (int i = 0; i < kEntries; ++i) {
      const auto end = std::to_chars(text, text + sizeof text, i).ptr;
      const std::string_view view(text, static_cast<std::size_t>(end - text));
      // Every third value is a command whose Forwarded flag is the value's parity, so the consumer
      // can check kind and flag from the text alone.
      if (i % 3 == 0) {
        queue.PushCommand(view, (i & 1) != 0);
      } else {
        queue.PushConsole(view);
      }
    }
    done = true;
  });

  long seen = 0;
  long skipped = 0;
  long last = -1;
  bool ordered = true;
  bool kindsMatch = true;
  std::size_t largest = 0;
  for (;;) {
    // done is read before Take: an empty batch taken after the producer finished means nothing
    // more will come, whereas reading it after Take could miss the last pushes.
    const bool finished = done.load();
    const TViewQueue::TBatch batch = queue.Take();
    largest = std::max(largest, batch.size());
    skipped += static_cast<long>(batch.Skipped(TViewQueue::EKind::Console) + batch.Skipped(TViewQueue::EKind::Command));
    for (std::size_t i = 0; i < batch.size(); ++i) {
      long value = -1;
      const std::string_view v = batch[i].View();
      std::from_chars(v.data(), v.data() + v.size(), value);
      ordered = ordered && value > last;
      const bool command = value % 3 == 0;
      kindsMatch = kindsMatch && (batch[i].Kind == TViewQueue::EKind::Command) == command &&
                   (!command || batch[i].Forwarded == ((value & 1) != 0));
      last = value;
      ++seen;
    }
    if (finished && batch.empty()) break;
    std::this_thread::yield();
  }
  producer.join();
  EXPECT_TRUE(ordered);
  EXPECT_TRUE(kindsMatch);
  // A batch never holds more than the bound.
  EXPECT_LE(largest, queue.Bound());
  EXPECT_EQ(last, kEntries - 1);  // the newest entry is never the one dropped
  EXPECT_EQ(seen + static_cast<long>(queue.Dropped()), kEntries);
  // Each drop shows up as skipped in exactly one batch.
  EXPECT_EQ(skipped, static_cast<long>(queue.Dropped()));
}
