#include "ports/uSendQueue.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

namespace {

using Clock = TSendQueue::Clock;

// A stream that takes at most `room` bytes per call and then answers with
// `refusal` (EAGAIN for a full stream), as a serial line or socket does.
struct TStream {
  std::string taken;
  std::size_t room = 0;
  int refusal = EAGAIN;
  int interrupts = 0;  // EINTR answers before the next write is taken

  ssize_t operator()(const char* bytes, std::size_t size) {
    if (interrupts > 0) {
      --interrupts;
      errno = EINTR;
      return -1;
    }
    if (room == 0) {
      errno = refusal;
      return -1;
    }
    const std::size_t n = std::min(size, room);
    taken.append(bytes, n);
    room -= n;
    return static_cast<ssize_t>(n);
  }
};

TEST(TSendQueue, writesWholeMessagesInOrderAcrossAFullStream) {
  TSendQueue queue;
  ASSERT_TRUE(queue.Push("#1F1;"));
  ASSERT_TRUE(queue.Push("#2F22;"));
  TStream stream;
  stream.room = 7;
  stream.interrupts = 1;
  EXPECT_EQ(queue.WritePending([&](const char* b, std::size_t n) { return stream(b, n); }), 0) << "a full stream is no error";
  EXPECT_EQ(stream.taken, "#1F1;#2");
  EXPECT_TRUE(queue.Begun());
  stream.room = 100;
  EXPECT_EQ(queue.WritePending([&](const char* b, std::size_t n) { return stream(b, n); }), 0);
  EXPECT_EQ(stream.taken, "#1F1;#2F22;");
  EXPECT_FALSE(queue.Begun());
  EXPECT_FALSE(queue.PopDropped()) << "nothing left to send";

  // A failed write names its error and leaves its message first.
  ASSERT_TRUE(queue.Push("#3F3;"));
  stream.refusal = EIO;
  stream.room = 0;
  EXPECT_EQ(queue.WritePending([&](const char* b, std::size_t n) { return stream(b, n); }), EIO);
  EXPECT_TRUE(queue.PopDropped());
  queue.DropFirst();
  EXPECT_FALSE(queue.PopDropped());
}

// Stale messages go whole once their deadline has passed, counted from when
// they were queued or the stream last took a byte, whichever is later; a
// begun message is never dropped.
TEST(TSendQueue, dropsOnlyWaitingMessagesPastTheirDeadline) {
  TSendQueue queue;
  ASSERT_TRUE(queue.Push("#1F1;"));
  ASSERT_TRUE(queue.Push("#2F2;"));
  ASSERT_TRUE(queue.Push("#3F3;"));
  TStream stream;
  stream.room = 2;
  ASSERT_EQ(queue.WritePending([&](const char* b, std::size_t n) { return stream(b, n); }), 0);
  ASSERT_TRUE(queue.Begun());
  const Clock::time_point byte = queue.LastByte();

  std::vector<std::string> dropped;
  const auto note = [&](const TSendQueue::TSlot& s) { dropped.emplace_back(s.Bytes, s.Size); };
  const int wait = queue.ExpireWaiting(byte, note);
  EXPECT_GE(wait, 199);
  EXPECT_LE(wait, 200);
  EXPECT_TRUE(dropped.empty());
  EXPECT_EQ(queue.ExpireWaiting(byte + TSendQueue::kSendDeadline, note), -1);
  EXPECT_EQ(dropped, (std::vector<std::string>{"#2F2;", "#3F3;"})) << "the begun message stays";

  stream.room = 100;
  ASSERT_EQ(queue.WritePending([&](const char* b, std::size_t n) { return stream(b, n); }), 0);
  EXPECT_EQ(stream.taken, "#1F1;") << "the begun message was finished, the dropped ones skipped";
  EXPECT_FALSE(queue.PopDropped());
}

}  // namespace
