/*
 * Unit tests for the replay reading in uReplay.h. A ReplayReader gets a file name, a ReplayValues
 * sink, ReplayLimits and a message callback; it is fed text in pieces, and Finish reports success,
 * with Error giving the reason for a refusal. ReplayValues then holds each value's text and its
 * gap to the value before. LoadReplayFile opens a path, checks its kind and size, and reads
 * through such a reader. ReplayTimePoint and ReplayWaitMs turn seconds into bounded clock points
 * and waits.
 */
#include "uReplay.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// The outcome of one reading: values as (text, gap) pairs, the notes about skipped lines, and the
// result and error of Finish.
struct Read {
  std::vector<std::pair<std::string, double>> values;
  std::vector<std::string> messages;
  bool ok = false;
  std::string error;
};

// Feeds `text` in pieces of `piece` bytes (0: all at once).
Read readText(std::string_view text, std::size_t piece, const ReplayLimits& limits = {}) {
  Read r;
  ReplayValues values;
  ReplayReader reader("f.dat", values, limits, [&r](const std::string& m) { r.messages.push_back(m); });
  if (piece == 0) {
    reader.Feed(text);
  } else {
    for (std::size_t i = 0; i < text.size(); i += piece) reader.Feed(text.substr(i, piece));
  }
  r.ok = reader.Finish();
  r.error = reader.Error();
  // The texts are copied into strings, so `r` stays usable after `values` goes out of scope.
  for (std::size_t i = 0; i < values.size(); ++i) r.values.emplace_back(std::string(values.Text(i)), values.Gap(i));
  return r;
}

class TempDir {
 public:
  TempDir() {
    // mkdtemp replaces the X's in the array itself, so the pattern must be a writable array, not a
    // string literal.
    char pattern[] = "/tmp/replay-test-XXXXXX";
    m_path = ::mkdtemp(pattern);
  }
  // Removes the folder and everything in it through the shell.
  ~TempDir() { std::system(("rm -rf '" + m_path + "'").c_str()); }
  const std::string& path() const { return m_path; }

 private:
  std::string m_path;
};

}  // namespace

TEST(ReplayReader, everyLayoutOfTheRecorderGivesItsValuesAndPausesInPiecesOfAnySize) {
  // Holds both layouts, CSV with ';' and space-separated, with 3, 2 or 1 fields.
  const std::string text =
      "sep=;\r\n"
      "--- 14.12.2024 09:31:05 ---\r\n"
      "1;0,00;12,5;\r\n"
      "2;0,41;13;\r\n"
      "3;0,40;-1,5E-3;\r\n"  // time runs back: a new recording, no pause
      "\r\n"
      "--- 14.12.2024 09:40:00 ---\r\n"
      "7 3,25 4\r\n"
      "8 5\r\n"
      "0.50 6\r\n"
      "1.75 NaN\r\n"
      "-INF\r\n"
      "9;2.5e+10;";  // no line end at the end of the file
  // A gap of -1 marks no known pause: the line has no time stamp, or the value before had none. A
  // gap of 0 is given to a first value and when time runs back. The header does not reset time:
  // 3.25 - 0.40 = 2.85. In these lines, "8 5" gives -1 where "0.50 6" starts a timing that makes
  // 1.75 - 0.50 = 1.25.
  const std::vector<std::pair<std::string, double>> want = {
      {"12,5", 0},  {"13", 0.41}, {"-1,5E-3", 0}, {"4", 2.85}, {"5", -1},
      {"6", -1},    {"NaN", 1.25}, {"-INF", -1},  {"2.5e+10", -1}};
  // Piece sizes 1, 2 and 7 split lines inside "\r\n" and inside fields; 0 and 64 also cover
  // whole-text feeding.
  for (const std::size_t piece : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{7}, std::size_t{64}}) {
    SCOPED_TRACE(piece);
    const Read r = readText(text, piece);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_TRUE(r.messages.empty());
    ASSERT_EQ(r.values.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
      EXPECT_EQ(r.values[i].first, want[i].first) << i;
      EXPECT_NEAR(r.values[i].second, want[i].second, 1e-9) << i;
    }
  }
}

TEST(ReplayReader, linesThatAreNotTheRecordersAreReportedWithTheirNumberAndSkipped) {
  struct Case {
    const char* name;
    std::string line;
  };
  const Case kCases[] = {
      {"text value", "2;0,05;zwölf;"},
      {"csv line without its last ';'", "4;0,15;14"},
      {"four fields", "1 2 0,5 3"},
      {"value longer than the recorder writes", "1 0,50 " + std::string(40, '7')},
      {"line longer than the recorder writes", "1 0,50 " + std::string(100000, ' ') + "3"},
      {"time stamp longer than a line of the recorder", "2 " + std::string(400, '9') + ",00 2"},
      {"bytes that are no text", std::string("\0\x01\xff;", 4)},
      {"ordinal with a sign", "-1 5"},
      {"value beyond a double, which Pultora would not read", "2 0,05 1e+2300"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const Read r = readText("1 0,00 1\n" + c.line + "\n3 0,10 3\n", 0);
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.values.size(), 2u);
    EXPECT_EQ(r.values[1].first, "3");
    ASSERT_EQ(r.messages.size(), 1u);
    EXPECT_EQ(r.messages[0].rfind("f.dat:2: not a line of the file recorder, skipped: ", 0), 0u) << r.messages[0];
    // The 100000-character line must appear shortened in its message.
    EXPECT_LE(r.messages[0].size(), 200u) << "a long line is shown cut";
  }
}

TEST(ReplayReader, manySkippedLinesAreReportedOnceInAllAfterTheFirstFew) {
  ReplayLimits limits;
  limits.MaxReportedLines = 3;
  std::string text;
  for (int i = 0; i < 1000; ++i) text += "kein Wert\n";
  text += "5\n";
  const Read r = readText(text, 0, limits);
  ASSERT_TRUE(r.ok);
  ASSERT_EQ(r.values.size(), 1u);
  ASSERT_EQ(r.messages.size(), 4u);
  EXPECT_EQ(r.messages[2].rfind("f.dat:3: ", 0), 0u);
  EXPECT_EQ(r.messages[3], "f.dat: 997 more lines that are not lines of the file recorder skipped");
}

TEST(ReplayReader, filesThatCannotBeReplayedAreRefusedWithTheirLine) {
  ReplayLimits limits;
  // A small value limit, so the last two cases reach it with five lines.
  limits.MaxValues = 4;
  struct Case {
    const char* name;
    std::string text;
    bool ok;
    std::string error;
  };
  const Case kCases[] = {
      {"a day between two values is still replayed", "1 0,00 1\n2 86400,00 2\n", true, ""},
      {"a day and a second between two values",
       "1 0,00 1\n2 86401,00 2\n", false,
       "f.dat:2: 86401 s after the value before; pauses of more than 86400 s are not replayed"},
      {"a pause beyond what the clock counts", "1 0,00 1\n2 " + std::string(240, '9') + ",00 2\n", false,
       "f.dat:2: 1e+240 s after the value before; pauses of more than 86400 s are not replayed"},
      {"a huge time stamp after an untimed value is no pause", "1\n" + std::string(240, '9') + ",5 2\n3\n", true,
       ""},
      {"a huge pause in the csv layout", "1;0,00;1;\n2;1000000000000,00;2;\n", false,
       "f.dat:2: 1e+12 s after the value before; pauses of more than 86400 s are not replayed"},
      {"as many values as allowed", "1\n2\n3\n4\n", true, ""},
      {"one value more", "1\n2\n3\n4\n5\n", false, "f.dat: more than 4 values; replay a part of the file"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const Read r = readText(c.text, 0, limits);
    EXPECT_EQ(r.ok, c.ok);
    EXPECT_EQ(r.error, c.error);
    // Gaps stay finite even when a file is refused.
    for (const auto& v : r.values) EXPECT_TRUE(std::isfinite(v.second));
  }
}

TEST(LoadReplayFile, onlyFilesAndPipesWithinTheLimitAreRead) {
  TempDir dir;
  ReplayLimits limits;
  // With 1000 bytes allowed, the 14-byte file passes and the 1001-byte sparse file fails by one
  // byte.
  limits.MaxFileBytes = 1000;
  const std::string small = dir.path() + "/small.dat";
  const std::string big = dir.path() + "/big.dat";
  const std::string fifo = dir.path() + "/fifo";
  {
    const int fd = ::open(small.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_EQ(::write(fd, "1 12,5\r\n2 13\r\n", 14), 14);
    ::close(fd);
    // Sparse: a size beyond the limit costs no disk.
    const int b = ::open(big.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_EQ(::ftruncate(b, 1001), 0);
    ::close(b);
  }
  // A FIFO that no one ever opens for writing.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // A pipe that brings more than the limit: its reading end is reopened by
  // name, as a shell's <(...) hands it over.
  int endless[2];
  ASSERT_EQ(::pipe(endless), 0);
  const std::string flood(1500, '1');
  // 1500 bytes fit in the pipe's buffer, so this write returns with no reader; closing the write
  // end afterwards gives the reader an end.
  ASSERT_EQ(::write(endless[1], flood.data(), flood.size()), static_cast<ssize_t>(flood.size()));
  ::close(endless[1]);
  // Reopening through /dev/fd/N is how a shell's <(...) hands a pipe over.
  const std::string endlessPath = "/dev/fd/" + std::to_string(endless[0]);

  struct Case {
    std::string path;
    bool ok;
    std::size_t values;
    std::string error;
  };
  const Case kCases[] = {
      {small, true, 2, ""},
      {big, false, 0, big + ": larger than 1000 bytes; replay a part of the file"},
      {dir.path(), false, 0, dir.path() + ": is a folder, not a file of the file recorder"},
      {"/dev/zero", false, 0, "/dev/zero: a device or socket, not a file of the file recorder: not replayed"},
      {"/dev/null", false, 0, "/dev/null: a device or socket, not a file of the file recorder: not replayed"},
      {dir.path() + "/missing", false, 0, dir.path() + "/missing: cannot read: No such file or directory"},
      // Nobody writes into it: read as empty, not waited for.
      {fifo, true, 0, ""},
      {endlessPath, false, 0, endlessPath + ": more than 1000 bytes; replay a part of the file"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.path);
    ReplayValues values;
    std::string error;
    EXPECT_EQ(LoadReplayFile(c.path, values, error, limits), c.ok);
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(values.size(), c.values);
  }
  ::close(endless[0]);
}

// A bound is checked while reading: a pipe whose writer has passed it, and
// then neither writes on nor closes, is refused at once, not when it ends.
TEST(LoadReplayFile, aBoundIsRefusedAsSoonAsItIsPassed) {
  ReplayLimits limits;
  limits.MaxValues = 1000;
  limits.MaxFileBytes = 100000;
  std::string values1001;
  // About 10 bytes per line keeps 1001 values far below the byte limit, so the value limit is
  // reached first.
  for (int i = 1; i <= 1001; ++i) values1001 += std::to_string(i) + " " + std::to_string(i) + "\r\n";
  struct Case {
    const char* what;
    std::string text;
    std::string error;
  };
  const Case kCases[] = {
      {"one value too many", values1001, ": more than 1000 values; replay a part of the file"},
      {"one byte too many", std::string(100001, '\n'), ": more than 100000 bytes; replay a part of the file"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const std::string path = "/dev/fd/" + std::to_string(fds[0]);
    std::atomic<bool> loaded{false};
    std::atomic<bool> closedByDeadline{false};
    std::thread writer([&] {
      std::size_t done = 0;
      // `loaded` is checked between writes: once the reader has given up, a write blocked on a
      // full pipe is not retried.
      while (done < c.text.size() && !loaded) {
        const ssize_t n = ::write(fds[1], c.text.data() + done, c.text.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
      }
      // The pipe stays open, as a writer that has more to say would keep it.
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (!loaded && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      // Set only if the 10 s ran out before the load returned, which would mean the reader waited
      // for the pipe's end.
      closedByDeadline = !loaded;
      ::close(fds[1]);
    });
    ReplayValues values;
    std::string error;
    const bool ok = LoadReplayFile(path, values, error, limits);
    // Set before the join, so the writer leaves its wait loop and closes its end.
    loaded = true;
    writer.join();
    ::close(fds[0]);
    EXPECT_FALSE(ok);
    EXPECT_EQ(error, path + c.error);
    EXPECT_FALSE(closedByDeadline) << "the reading waited for the pipe's end";
  }
}

// A pipe whose writer says nothing for a while is waited for, with one
// note per silence on what is waited for; what comes later is read.
TEST(LoadReplayFile, aSilentPipeIsNamedAndWaitedFor) {
  ReplayLimits limits;
  // 50 ms without data counts as a silence and brings a note.
  limits.PipeSilence = std::chrono::milliseconds(50);
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const std::string path = "/dev/fd/" + std::to_string(fds[0]);
  std::atomic<int> notes{0};
  std::thread writer([&] {
    auto waitForNote = [&](int n) {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (notes < n && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    };
    // The first note comes while nothing has been written yet.
    waitForNote(1);
    // Several silences in a row make one note.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(::write(fds[1], "1 12,5\r\n", 8), 8);
    // After the first line, a new silence must bring the second note before the rest is written.
    waitForNote(2);
    EXPECT_EQ(::write(fds[1], "2 13\r\n", 6), 6);
    ::close(fds[1]);
  });
  std::vector<std::string> messages;
  ReplayValues values;
  std::string error;
  // Each note also counts up `notes`, which is what the writer thread waits on.
  const bool ok = LoadReplayFile(path, values, error, limits, [&](const std::string& m) {
    messages.push_back(m);
    ++notes;
  });
  writer.join();
  ::close(fds[0]);
  EXPECT_TRUE(ok) << error;
  EXPECT_EQ(values.size(), 2u);
  const std::vector<std::string> want(2, "waiting for data on " + path);
  EXPECT_EQ(messages, want);
}

TEST(ReplayTimePoint, anyNumberOfSecondsGivesAPointWithinAYear) {
  const auto start = std::chrono::steady_clock::now();
  const auto year = std::chrono::hours(24 * 365);
  struct Case {
    double seconds;
    std::chrono::steady_clock::duration want;
  };
  // Negative, NaN and -inf seconds give the start itself; +inf and huge values, even 9.3e18 s, are
  // held to a year later.
  const Case kCases[] = {{1.5, std::chrono::milliseconds(1500)},
                         {-3, {}},
                         {NAN, {}},
                         {INFINITY, year},
                         {-INFINITY, {}},
                         {1e300, year},
                         {9.3e18, year}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.seconds);
    EXPECT_EQ(ReplayTimePoint(start, c.seconds) - start, c.want);
  }
  // A wait is held between 1 and 1000 ms: a year ahead gives 1000, a point already passed gives 1,
  // and 2.5 ms is rounded up to 3.
  EXPECT_EQ(ReplayWaitMs(start, start + year), 1000);
  EXPECT_EQ(ReplayWaitMs(start, start - year), 1);
  EXPECT_EQ(ReplayWaitMs(start, start + std::chrono::microseconds(2500)), 3);
}
