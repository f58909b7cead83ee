#include "instruments/uFileRecCore.h"

#include "AllocationCounter.h"
#include "CrLfLines.h"
#include "SmallTmpfs.h"
#include "protocol/uConvert.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <ctime>
#include <random>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string lineOf(int64_t number, TRecSample sample, TRecFormat format) {
  char buf[kMaxSampleLine];
  return std::string(buf, FormatSampleLine(buf, number, sample, format));
}

TRecFormat fmt(bool ordinal, bool timestamp, bool csv, char sep = ',') {
  TRecFormat f;
  f.Ordinal = ordinal;
  f.Timestamp = timestamp;
  f.CsvFile = csv;
  f.DecimalSeparator = sep;
  return f;
}

TEST(FormatSampleLine, fieldsInOrderWithTheirSeparators) {
  struct Case {
    TRecFormat format;
    int64_t number;
    TRecSample sample;
    const char* want;
  };
  const Case kCases[] = {
      {fmt(true, false, false), 1, {0, 12.5}, "1 12,5"},
      {fmt(true, false, false), 2, {0, 13}, "2 13"},
      {fmt(true, true, true), 7, {3250, 12.5}, "7;3,25;12,5;"},
      {fmt(true, true, false), 7, {3250, 12.5}, "7 3,25 12,5"},
      {fmt(false, false, false), 1, {0, -0.5}, "-0,5"},
      {fmt(false, false, true), 1, {0, -0.5}, "-0,5;"},
      {fmt(false, true, true), 1, {410, 12.5}, "0,41;12,5;"},
      {fmt(true, true, false, '.'), 3, {410, 12.5}, "3 0.41 12.5"},
      {fmt(true, false, false), 2147483648LL, {0, 1}, "2147483648 1"},
      {fmt(false, false, false), 1, {0, 1.0 / 3.0}, "0,333333333333333"},
      {fmt(false, false, false), 1, {0, 1.5e-5}, "1,5E-5"},
      {fmt(false, false, false), 1, {0, 1e300}, "1E300"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(lineOf(c.number, c.sample, c.format), c.want);
  }
}

TEST(FormatSampleLine, timeCountsFromTheFilesTimeZero) {
  TRecFormat f = fmt(false, true, false);
  f.TimeZero = 100000;
  EXPECT_EQ(lineOf(1, {100410, 1}, f), "0,41 1");
  EXPECT_EQ(lineOf(1, {99000, 1}, f), "-1,00 1") << "a value from before the connection";
}

TEST(FormatSeconds, twoDecimalsRoundedHalfAwayFromZero) {
  struct Case {
    int64_t ms;
    const char* want;
  };
  constexpr Case kCases[] = {
      {0, "0,00"},         {4, "0,00"},        {5, "0,01"},          {404, "0,40"},
      {405, "0,41"},       {415, "0,42"},      {999, "1,00"},        {1000, "1,00"},
      {123456789, "123456,79"}, {-4, "0,00"},  {-5, "-0,01"},        {-1250, "-1,25"},
      {INT64_MIN, "-9223372036854775,81"},    {INT64_MAX, "9223372036854775,81"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.ms);
    char buf[40];
    EXPECT_EQ(std::string(buf, FormatSeconds(buf, c.ms, ',')), c.want);
  }
}

TEST(FormatSampleLine, nonNumbersAreWrittenAsSpelt) {
  EXPECT_EQ(lineOf(1, {0, std::numeric_limits<double>::quiet_NaN()}, fmt(true, false, false)), "1 NaN");
  EXPECT_EQ(lineOf(1, {0, -std::numeric_limits<double>::infinity()}, fmt(false, false, true)), "-INF;");
}

TEST(FormatSampleLine, longestLineFits) {
  TRecFormat f = fmt(true, true, true);
  const std::string line = lineOf(INT64_MIN, {INT64_MIN, -1.23456789012345e-300}, f);
  EXPECT_LE(line.size() + 2, kMaxSampleLine);
}

// ---------------------------------------------------------------------------

std::vector<TRecSample> copyOf(std::span<const TRecSample> s) { return {s.begin(), s.end()}; }

TEST(TRecSampleBuffer, takeReturnsWhatArrivedSinceTheLastTakeInOrder) {
  TRecSampleBuffer buffer(8);
  EXPECT_TRUE(buffer.Take().empty());
  for (int i = 1; i <= 3; ++i) buffer.Append(i, i * 1.5);
  auto first = copyOf(buffer.Take());
  ASSERT_EQ(first.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(first[static_cast<std::size_t>(i)].Time, i + 1);
    EXPECT_EQ(first[static_cast<std::size_t>(i)].Value, (i + 1) * 1.5);
  }
  EXPECT_TRUE(buffer.Take().empty());
  buffer.Append(9, 9);
  const auto second = buffer.Take();
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(second[0].Value, 9);
  buffer.Append(10, 10);
  buffer.Append(11, 11);
  EXPECT_EQ(buffer.Pending(), 2u);
  EXPECT_EQ(buffer.Take().size(), 2u);
  EXPECT_EQ(buffer.TakeLost(), 0u);
}

// Exactly one append per filling of a buffer asks to wake the writer.
TEST(TRecSampleBuffer, appendSaysOnceWhenTheBufferIsHalfFull) {
  TRecSampleBuffer buffer(8);
  std::vector<int> wakes;
  for (int i = 1; i <= 12; ++i)
    if (buffer.Append(i, i)) wakes.push_back(i);
  EXPECT_EQ(wakes, std::vector<int>{4});
  EXPECT_EQ(buffer.Take().size(), 8u);
  wakes.clear();
  for (int i = 1; i <= 5; ++i)
    if (buffer.Append(i, i)) wakes.push_back(i);
  EXPECT_EQ(wakes, std::vector<int>{4}) << "the other buffer says so too";
}

TEST(TRecSampleBuffer, aFullBufferCountsWhatItDrops) {
  TRecSampleBuffer buffer(100);
  for (int i = 0; i < 150; ++i) buffer.Append(i, i);
  const auto taken = buffer.Take();
  ASSERT_EQ(taken.size(), 100u);
  EXPECT_EQ(taken.back().Value, 99) << "the first hundred are kept";
  EXPECT_EQ(buffer.TakeLost(), 50u);
  EXPECT_EQ(buffer.TakeLost(), 0u);
  buffer.Append(1, 1);
  EXPECT_EQ(buffer.Take().size(), 1u) << "the next cycle has room again";
}

TEST(TRecSampleBuffer, appendAllocatesNothing) {
  TRecSampleBuffer buffer(1000);
  const long before = AllocationCount();
  for (int round = 0; round < 5; ++round) {
    for (int i = 0; i < 1500; ++i) buffer.Append(i, i);
    (void)buffer.Take();
  }
  EXPECT_EQ(AllocationCount(), before);
}

// A receive thread appends as fast as it can while the writer keeps taking:
// every value arrives once, in order, nothing torn. With buffers as large as
// the whole run nothing may be dropped; with small ones the drops are
// counted and what arrives is still in order.
TEST(TRecSampleBuffer, valuesFromAnotherThreadArriveOnceAndInOrder) {
  struct Case {
    std::size_t capacity;
    bool mayDrop;
  };
  constexpr int64_t kValues = 300000;
  const Case kCases[] = {{static_cast<std::size_t>(kValues), false}, {64, true}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.capacity);
    TRecSampleBuffer buffer(c.capacity);
    std::atomic<bool> done{false};
    std::thread receiver([&] {
      for (int64_t i = 1; i <= kValues; ++i) buffer.Append(i, static_cast<double>(i) * 0.5);
      done = true;
    });
    std::vector<int64_t> got;
    got.reserve(static_cast<std::size_t>(kValues));
    uint64_t lost = 0;
    auto drain = [&] {
      for (const TRecSample& s : buffer.Take()) {
        EXPECT_EQ(s.Value, static_cast<double>(s.Time) * 0.5) << "torn sample";
        got.push_back(s.Time);
      }
      lost += buffer.TakeLost();
    };
    while (!done) drain();
    receiver.join();
    drain();
    for (std::size_t i = 1; i < got.size(); ++i) ASSERT_LT(got[i - 1], got[i]) << i;
    EXPECT_EQ(got.size() + lost, static_cast<std::size_t>(kValues));
    if (!c.mayDrop) {
      EXPECT_EQ(lost, 0u);
    }
  }
}

// Two threads appending at once (two ports without the decode lock): each
// one's values arrive complete and in its own order.
TEST(TRecSampleBuffer, twoAppendingThreadsLoseNothing) {
  constexpr int64_t kValues = 100000;
  TRecSampleBuffer buffer(2 * kValues);
  std::atomic<int> running{2};
  auto produce = [&](int64_t sign) {
    for (int64_t i = 1; i <= kValues; ++i) buffer.Append(sign * i, 0);
    --running;
  };
  std::thread a(produce, 1), b(produce, -1);
  std::vector<int64_t> got;
  while (running > 0)
    for (const TRecSample& s : buffer.Take()) got.push_back(s.Time);
  a.join();
  b.join();
  for (const TRecSample& s : buffer.Take()) got.push_back(s.Time);
  EXPECT_EQ(buffer.TakeLost(), 0u);
  int64_t nextUp = 1, nextDown = -1;
  for (int64_t t : got) {
    if (t > 0) {
      ASSERT_EQ(t, nextUp++);
    } else {
      ASSERT_EQ(t, nextDown--);
    }
  }
  EXPECT_EQ(nextUp, kValues + 1);
  EXPECT_EQ(nextDown, -kValues - 1);
}

// ---------------------------------------------------------------------------

class TRecOutFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/pultora-rec-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
  }
  void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }

  static std::string read(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  static bool exists(const std::string& name) {
    struct stat st {};
    return ::stat(name.c_str(), &st) == 0;
  }

  std::string dir;
};

TEST_F(TRecOutFileTest, createWritesLinesWithCrLfAndAppendContinues) {
  const std::string name = dir + "/r.dat";
  TRecOutFile file;
  ASSERT_TRUE(file.Create(name));
  ASSERT_TRUE(file.WriteLine("sep=;"));
  const TRecSample samples[] = {{0, 12.5}, {10, 13}};
  int64_t line = 0;
  ASSERT_TRUE(file.WriteSamples(samples, fmt(true, false, true), line));
  EXPECT_EQ(line, 2);
  EXPECT_EQ(read(name), "sep=;\r\n1;12,5;\r\n2;13;\r\n") << "each batch is on disk at once";
  EXPECT_TRUE(file.Close());
  EXPECT_FALSE(file.IsOpen());

  ASSERT_TRUE(file.Append(name));
  ASSERT_TRUE(file.WriteSamples(std::span(samples, 1), fmt(true, false, false), line));
  file.Close();
  EXPECT_EQ(read(name), "sep=;\r\n1;12,5;\r\n2;13;\r\n3 12,5\r\n");

  ASSERT_TRUE(file.Create(name));
  file.Close();
  EXPECT_EQ(read(name), "") << "creating overwrites";
}

TEST_F(TRecOutFileTest, largeBatchesGoOutInChunks) {
  const std::string name = dir + "/big.dat";
  std::vector<TRecSample> samples;
  for (int i = 0; i < 20000; ++i) samples.push_back({i, i + 0.25});
  TRecOutFile file;
  ASSERT_TRUE(file.Create(name));
  int64_t line = 0;
  ASSERT_TRUE(file.WriteSamples(samples, fmt(true, true, false), line));
  file.Close();
  const std::string text = read(name);
  EXPECT_GT(text.size(), TRecOutFile::kChunk);
  EXPECT_EQ(text.substr(0, 20), "1 0,00 0,25\r\n2 0,00 ");
  EXPECT_EQ(text.substr(text.size() - 24), "\r\n20000 20,00 19999,25\r\n");
}

TEST_F(TRecOutFileTest, openFailuresKeepTheirReason) {
  const std::string plain = dir + "/plain.dat";
  ASSERT_TRUE(std::ofstream(plain).good());
  struct Case {
    const char* what;
    std::string name;
    bool append;
    int err;
    const char* reason;
  };
  const Case kCases[] = {
      {"directory missing", dir + "/no/such/r.dat", false, ENOENT, "Datei oder Verzeichnis fehlt"},
      {"path through a file", plain + "/r.dat", false, ENOTDIR, "Pfad führt durch eine Datei"},
      {"a directory", dir, false, EISDIR, "Name ist ein Verzeichnis"},
      {"1000 characters", dir + "/" + std::string(1000, 'n'), false, ENAMETOOLONG, "Name zu lang"},
      {"empty name", "", false, ENOENT, "Datei oder Verzeichnis fehlt"},
      {"append to a missing file", dir + "/gone.dat", true, ENOENT, "Datei oder Verzeichnis fehlt"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    TRecOutFile file;
    EXPECT_FALSE(c.append ? file.Append(c.name) : file.Create(c.name));
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(file.LastErrno(), c.err);
    EXPECT_EQ(file.LastReason(), c.reason);
    EXPECT_FALSE(file.WriteLine("x"));
  }
  EXPECT_FALSE(exists(dir + "/gone.dat")) << "appending never creates";
}

// A directory without write permission stops everyone but root; root is
// refused in sysfs. Where neither refuses, there is nothing to test.
TEST_F(TRecOutFileTest, noPermissionIsReported) {
  const std::string locked = dir + "/locked";
  ASSERT_EQ(::mkdir(locked.c_str(), 0500), 0);
  for (const std::string& name : {locked + "/r.dat", std::string("/sys/pultora-rec.dat")}) {
    SCOPED_TRACE(name);
    TRecOutFile file;
    if (file.Create(name)) {
      file.Close();
      ::unlink(name.c_str());
      continue;
    }
    EXPECT_TRUE(file.LastErrno() == EACCES || file.LastErrno() == EPERM || file.LastErrno() == EROFS)
        << file.LastErrno();
    EXPECT_TRUE(file.LastReason() == "keine Berechtigung" || file.LastReason() == "Datenträger schreibgeschützt");
    return;
  }
  GTEST_SKIP() << "every place lets this user write";
}

TEST_F(TRecOutFileTest, pipeWithoutReaderFailsAtOnce) {
  const std::string fifo = dir + "/fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  TRecOutFile file;
  EXPECT_FALSE(file.Create(fifo));
  EXPECT_EQ(file.LastErrno(), ENXIO);
}

TEST_F(TRecOutFileTest, fullDiskFailsTheWriteAndStopsFurtherWrites) {
  TRecOutFile file;
  ASSERT_TRUE(file.Create("/dev/full"));
  EXPECT_FALSE(file.WriteLine("--- header ---"));
  EXPECT_EQ(file.LastErrno(), ENOSPC);
  EXPECT_EQ(file.LastReason(), "Datenträger voll");
  EXPECT_FALSE(file.IsOpen());
  int64_t line = 0;
  const TRecSample s{0, 1};
  EXPECT_FALSE(file.WriteSamples(std::span(&s, 1), fmt(true, false, false), line));
}

// A file size limit makes the writes fail part way through a batch, the way
// a disk filling up does.
TEST_F(TRecOutFileTest, writeErrorInTheMiddleOfABatchIsReported) {
  const std::string name = dir + "/limited.dat";
  TRecOutFile file;
  ASSERT_TRUE(file.Create(name));
  ASSERT_TRUE(file.WriteLine("head"));
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  auto* previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit limited = old;
  limited.rlim_cur = 1000;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
  std::vector<TRecSample> samples(500, TRecSample{0, 1.25});
  int64_t line = 0;
  std::size_t written = 0;
  const bool ok = file.WriteSamples(samples, fmt(true, false, false), line, &written);
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, previous);
  EXPECT_FALSE(ok);
  EXPECT_EQ(file.LastErrno(), EFBIG);
  EXPECT_EQ(file.LastReason(), "Datei zu groß");
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(line, 500) << "every sample used up its number";
  // What fitted, but only whole lines: the broken one is cut off again.
  std::string all = "head\r\n";
  for (int i = 1; i <= 500; ++i) all += std::to_string(i) + " 1,25\r\n";
  const std::string text = read(name);
  const std::size_t whole = all.rfind("\r\n", 1000 - 2) + 2;
  EXPECT_LT(whole, 1000u) << "the limit falls inside a line";
  EXPECT_EQ(text, all.substr(0, whole));
  std::size_t linesIn = 0;
  for (char ch : text) linesIn += ch == '\n';
  EXPECT_EQ(written, linesIn - 1) << "the header is not a sample";
}

// A file that ends inside a line (a write cut short where the line could not
// be taken back, or another program) gets a line end before anything is
// appended, of the kind its lines already have.
TEST_F(TRecOutFileTest, appendingStartsOnANewLine) {
  struct Case {
    const char* what;
    std::string before;
    std::string after;
  };
  const Case kCases[] = {
      {"cut after CR LF lines", "1 1\r\n2 1,", "1 1\r\n2 1,\r\nx\r\n"},
      {"cut after LF lines", "1 1\n2 1,", "1 1\n2 1,\nx\r\n"},
      {"a single cut line", "2 1,", "2 1,\r\nx\r\n"},
      {"cut between CR and LF", "1 1\r", "1 1\r\nx\r\n"},
      {"whole lines", "1 1\r\n", "1 1\r\nx\r\n"},
      {"empty", "", "x\r\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const std::string name = dir + "/a.dat";
    std::ofstream(name, std::ios::binary | std::ios::trunc) << c.before;
    TRecOutFile file;
    ASSERT_TRUE(file.Append(name));
    ASSERT_TRUE(file.WriteLine("x"));
    file.Close();
    EXPECT_EQ(read(name), c.after);
  }
}

// An earlier recording moves to a name with its modification time, beside
// it; it never replaces another file, and only recordings move.
TEST_F(TRecOutFileTest, earlierRecordingIsKeptBesideIt) {
  auto touch = [](const std::string& name, const std::string& text) {
    std::ofstream(name, std::ios::binary | std::ios::trunc) << text;
    // 17.12.2026 02:46:43 local time.
    std::tm t{};
    t.tm_year = 126;
    t.tm_mon = 11;
    t.tm_mday = 17;
    t.tm_hour = 2;
    t.tm_min = 46;
    t.tm_sec = 43;
    t.tm_isdst = -1;
    const timespec times[2] = {{std::mktime(&t), 0}, {std::mktime(&t), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, name.c_str(), times, 0), 0);
  };
  touch(dir + "/werte.csv", "alt\r\n");
  TRecKeepResult r = KeepEarlierRecording(dir + "/werte.csv");
  EXPECT_TRUE(r.Moved);
  EXPECT_EQ(r.KeptAs, dir + "/werte.2026-12-17_02-46-43.csv");
  EXPECT_EQ(read(r.KeptAs), "alt\r\n");
  EXPECT_FALSE(exists(dir + "/werte.csv"));

  touch(dir + "/werte.csv", "neu\r\n");
  r = KeepEarlierRecording(dir + "/werte.csv");
  EXPECT_EQ(r.KeptAs, dir + "/werte.2026-12-17_02-46-43-2.csv") << "the first one is not replaced";
  EXPECT_EQ(read(dir + "/werte.2026-12-17_02-46-43.csv"), "alt\r\n");
  EXPECT_EQ(read(r.KeptAs), "neu\r\n");

  ASSERT_EQ(::mkdir((dir + "/d.x").c_str(), 0700), 0);
  touch(dir + "/d.x/record", "1\r\n");
  EXPECT_EQ(KeepEarlierRecording(dir + "/d.x/record").KeptAs, dir + "/d.x/record.2026-12-17_02-46-43");

  ASSERT_EQ(::mkfifo((dir + "/fifo").c_str(), 0600), 0);
  touch(dir + "/empty.dat", "");
  for (const char* untouched : {"/empty.dat", "/fifo", "/missing.dat"}) {
    SCOPED_TRACE(untouched);
    r = KeepEarlierRecording(dir + untouched);
    EXPECT_FALSE(r.Moved);
    EXPECT_EQ(r.Errno, 0);
  }
  EXPECT_TRUE(exists(dir + "/empty.dat"));

  const std::string longName = dir + "/" + std::string(245, 'l') + ".dat";
  touch(longName, "alt\r\n");
  r = KeepEarlierRecording(longName);
  EXPECT_FALSE(r.Moved);
  EXPECT_EQ(r.Errno, ENAMETOOLONG);
  EXPECT_EQ(read(longName), "alt\r\n");
}

TEST_F(TRecOutFileTest, deletedFileIsNoticed) {
  const std::string name = dir + "/r.dat";
  TRecOutFile file;
  ASSERT_TRUE(file.Create(name));
  EXPECT_TRUE(file.StillThere());
  ASSERT_EQ(::unlink(name.c_str()), 0);
  EXPECT_FALSE(file.StillThere());
  EXPECT_EQ(file.LastReason(), "Datei wurde gelöscht");
  EXPECT_FALSE(file.IsOpen());
}

}  // namespace

namespace {

using TRecWriterTest = TRecOutFileTest;

// Woken only by the appends that fill half a buffer, the writing thread
// takes every value, in order; the appends and the waking allocate nothing,
// on either thread. The appending side never runs more than one buffer
// ahead of the file, so only the writer's own waking makes room.
TEST_F(TRecWriterTest, wokenByTheAppendsItWritesEveryValueInOrderAndNothingAllocates) {
  const std::string name = dir + "/w.dat";
  auto shared = std::make_shared<TRecSampleBuffer>(64);
  TRecSampleBuffer& buffer = *shared;
  std::atomic<int> reports{0};
  TRecWriter writer(shared, [&] { ++reports; });
  TRecOpenRequest request;
  request.Name = name;
  request.Overwrite = true;
  request.Header = "--- Kopf ---";
  request.Format = fmt(true, false, false);
  writer.Open(request);
  ASSERT_TRUE(writer.WaitIdle(std::chrono::seconds(10)));
  ASSERT_EQ(reports, 1);
  constexpr int64_t kValues = 6400;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  const long before = AllocationCount();
  for (int64_t i = 1; i <= kValues; ++i) {
    while (i - writer.LinesWritten() > 64) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the writer did not wake at " << i;
      std::this_thread::yield();
    }
    if (buffer.Append(i, static_cast<double>(i))) writer.Wake();
  }
  const long allocations = AllocationCount() - before;
  writer.Close(0, fmt(true, false, false));
  ASSERT_TRUE(writer.WaitIdle(std::chrono::seconds(10)));
  EXPECT_EQ(allocations, 0);
  EXPECT_EQ(buffer.TakeLost(), 0u);
  EXPECT_EQ(writer.State().LineNumber, kValues);
  std::string want = "--- Kopf ---\r\n";
  for (int64_t i = 1; i <= kValues; ++i) want += std::to_string(i) + " " + std::to_string(i) + "\r\n";
  EXPECT_EQ(read(name), want);
}

// Between connections the values stay in the buffer, whatever wakes the
// writer: they follow the next connection's header.
TEST_F(TRecWriterTest, valuesOutsideAConnectionWaitForTheNextHeader) {
  const std::string name = dir + "/w.dat";
  auto shared = std::make_shared<TRecSampleBuffer>(8);
  TRecSampleBuffer& buffer = *shared;
  TRecWriter writer(shared, {});
  for (int i = 1; i <= 6; ++i)
    if (buffer.Append(i, i)) writer.Wake();
  writer.Cycle(fmt(false, false, false));
  ASSERT_TRUE(writer.WaitIdle(std::chrono::seconds(10)));
  EXPECT_EQ(buffer.Pending(), 6u);
  TRecOpenRequest request;
  request.Name = name;
  request.Header = "--- Kopf ---";
  request.Format = fmt(false, false, false);
  writer.Open(request);
  writer.Close(0, fmt(false, false, false));
  ASSERT_TRUE(writer.WaitIdle(std::chrono::seconds(10)));
  EXPECT_EQ(read(name), "--- Kopf ---\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n");
}

// A translation installed by the program reaches the texts the writer makes
// on its own thread: the failure names the file and gives the reason in the
// translated pattern. Without one the German text stands.
std::string markedTranslation(const char* context, const char* text) {
  return std::string("[") + context + "] " + text;
}

TEST_F(TRecWriterTest, failureTextsGoThroughTheInstalledTranslation) {
  struct Case {
    const char* what;
    TRecTranslate translate;
    std::string failure;
  };
  const std::string name = dir + "/no/such/w.dat";
  const Case kCases[] = {
      {"none installed", nullptr, "Datei \"" + name + "\" kann nicht angelegt werden: Datei oder Verzeichnis fehlt"},
      {"installed", &markedTranslation,
       "[uFileRecCore] Datei \"" + name + "\" kann nicht angelegt werden: [uFileRecCore] Datei oder Verzeichnis fehlt"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    SetRecTranslate(c.translate);
    TRecWriter writer(std::make_shared<TRecSampleBuffer>(8), {});
    TRecOpenRequest request;
    request.Name = name;
    request.Overwrite = true;
    request.Header = "--- Kopf ---";
    writer.Open(request);
    ASSERT_TRUE(writer.WaitIdle(std::chrono::seconds(10)));
    EXPECT_EQ(writer.State().Failure, c.failure);
  }
  SetRecTranslate(nullptr);
}


// Appends `count` values numbered on from `sent` and lets the writer write
// them, as one write cycle does.
void sendValues(TRecSampleBuffer& buffer, TRecWriter& writer, int64_t& sent, int count) {
  for (int i = 0; i < count; ++i) {
    ++sent;
    buffer.Append(sent, static_cast<double>(sent));
  }
  writer.Cycle(fmt(true, false, false));
  ASSERT_TRUE(writer.WaitIdle(std::chrono::seconds(10)));
}

// A disk that fills up during a recording and is freed again: the failure
// is reported once, and no file is tried while the disk shows no room; once
// it has room, the writer appends again under a header of its own, made at
// that moment. The lines in the file and the values counted as lost are
// exactly the values sent, and every line keeps the number of its value.
TEST_F(TRecWriterTest, aDiskThatFilledUpIsWrittenAgainOnceItHasRoom) {
  TSmallTmpfs disk("size=256k");
  if (!disk.Ok()) GTEST_SKIP() << disk.Why();
  const std::string name = disk.Path() + "/w.dat";
  auto shared = std::make_shared<TRecSampleBuffer>(1 << 14);
  TRecWriter writer(shared, {});
  int headersMade = 0;
  TRecOpenRequest request;
  request.Name = name;
  request.Overwrite = true;
  request.Header = "--- Kopf ---";
  request.MakeHeader = [&headersMade] { return "--- wieder " + std::to_string(++headersMade) + " ---"; };
  request.Format = fmt(true, false, false);
  writer.Open(request);
  int64_t sent = 0;
  sendValues(*shared, writer, sent, 3);
  ASSERT_TRUE(disk.FillBlocks());
  // More than the rest of the file's last page holds.
  sendValues(*shared, writer, sent, 5000);
  TRecWriterState state = writer.State();
  ASSERT_EQ(state.Failures, 1u);
  EXPECT_EQ(state.Errno, ENOSPC);
  EXPECT_EQ(state.Failure, "Datei \"" + name + "\" kann nicht geschrieben werden: Datenträger voll");
  EXPECT_FALSE(state.Open);
  sendValues(*shared, writer, sent, 100);
  sendValues(*shared, writer, sent, 100);
  EXPECT_EQ(writer.State().Failures, 1u) << "reported once";
  EXPECT_EQ(headersMade, 0) << "no try while the disk shows no room";
  const uint64_t lostWhileFull = writer.State().Unwritten;

  disk.Free();
  sendValues(*shared, writer, sent, 10);
  state = writer.State();
  EXPECT_TRUE(state.Resumed);
  EXPECT_EQ(state.Resumes, 1u);
  EXPECT_TRUE(state.Open);
  EXPECT_EQ(state.Failures, 1u) << "taking up again is no new failure";
  EXPECT_EQ(state.Unwritten, lostWhileFull) << "nothing lost once there is room";
  sendValues(*shared, writer, sent, 10);
  writer.Close(0, fmt(true, false, false));
  ASSERT_TRUE(writer.WaitIdle(std::chrono::seconds(10)));
  EXPECT_EQ(headersMade, 1);

  const std::vector<std::string> l = crLfLines(read(name));
  ASSERT_GE(l.size(), 5u);
  EXPECT_EQ(l[0], "--- Kopf ---");
  std::size_t valueLines = 0;
  int64_t last = 0;
  std::size_t resumedAt = 0;
  for (std::size_t i = 1; i < l.size(); ++i) {
    if (l[i] == "--- wieder 1 ---") {
      EXPECT_EQ(resumedAt, 0u) << "one header for one taking up";
      resumedAt = i;
      continue;
    }
    SCOPED_TRACE(l[i]);
    const int64_t number = std::stoll(l[i]);
    ASSERT_GT(number, last);
    EXPECT_EQ(l[i], std::to_string(number) + " " + std::to_string(number)) << "a value keeps its number";
    last = number;
    ++valueLines;
  }
  ASSERT_GT(resumedAt, 0u);
  EXPECT_EQ(l[resumedAt + 1], std::to_string(sent - 19) + " " + std::to_string(sent - 19));
  EXPECT_EQ(last, sent);
  EXPECT_EQ(valueLines + writer.State().Unwritten, static_cast<uint64_t>(sent)) << "the count of lost values is exact";
  EXPECT_GE(writer.State().Unwritten, 200u);
  EXPECT_EQ(writer.State().UnwrittenTotal, writer.State().Unwritten);
}

// A file that could not even be made (no free inode) is made once there is
// one: a new file, as the connection asked for, with its "sep=;" line, and
// numbered after the values the connection lost so far.
TEST_F(TRecWriterTest, aFileThatFoundNoInodeIsMadeOnceThereIsOne) {
  TSmallTmpfs disk("size=256k,nr_inodes=8");
  if (!disk.Ok()) GTEST_SKIP() << disk.Why();
  ASSERT_TRUE(disk.FillInodes());
  const std::string name = disk.Path() + "/w.dat";
  auto shared = std::make_shared<TRecSampleBuffer>(64);
  TRecWriter writer(shared, {});
  TRecOpenRequest request;
  request.Name = name;
  request.Overwrite = true;
  request.SepLine = true;
  request.Header = "--- Kopf ---";
  request.Format = fmt(true, false, false);
  writer.Open(request);
  int64_t sent = 0;
  sendValues(*shared, writer, sent, 5);
  TRecWriterState state = writer.State();
  EXPECT_EQ(state.Failure, "Datei \"" + name + "\" kann nicht angelegt werden: Datenträger voll");
  EXPECT_TRUE(state.OverwriteFailed);
  EXPECT_EQ(state.Unwritten, 5u);

  disk.Free();
  sendValues(*shared, writer, sent, 3);
  state = writer.State();
  EXPECT_TRUE(state.Resumed);
  EXPECT_FALSE(state.OverwriteFailed) << "the file is made now";
  EXPECT_EQ(state.Failures, 1u);
  writer.Close(0, fmt(true, false, false));
  ASSERT_TRUE(writer.WaitIdle(std::chrono::seconds(10)));
  EXPECT_EQ(read(name), "sep=;\r\n--- Kopf ---\r\n6 6\r\n7 7\r\n8 8\r\n") << "without MakeHeader the header stands";
  EXPECT_EQ(writer.State().Unwritten, 5u);
}

// Only a lack of room is waited out: a file too large for the system's limit
// stays failed, and its values are counted without a further try.
TEST_F(TRecWriterTest, otherFailuresAreNotTriedAgain) {
  const std::string name = dir + "/w.dat";
  auto shared = std::make_shared<TRecSampleBuffer>(64);
  TRecWriter writer(shared, {});
  int headersMade = 0;
  TRecOpenRequest request;
  request.Name = name;
  request.Overwrite = true;
  request.Header = "--- Kopf ---";
  request.MakeHeader = [&headersMade] { return "--- wieder " + std::to_string(++headersMade) + " ---"; };
  writer.Open(request);
  ASSERT_TRUE(writer.WaitIdle(std::chrono::seconds(10)));
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  auto* previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit limited = old;
  limited.rlim_cur = 100;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
  int64_t sent = 0;
  sendValues(*shared, writer, sent, 40);
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, previous);
  ASSERT_EQ(writer.State().Errno, EFBIG);
  sendValues(*shared, writer, sent, 5);
  writer.Close(0, fmt(true, false, false));
  ASSERT_TRUE(writer.WaitIdle(std::chrono::seconds(10)));
  EXPECT_EQ(headersMade, 0);
  EXPECT_FALSE(writer.State().Resumed);
  EXPECT_EQ(writer.State().Failures, 1u);
  EXPECT_EQ(crLfLines(read(name)).size() - 1 + writer.State().Unwritten, 45u);
}

// Threads of this process.
int threadCount() {
  int n = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) n += entry.is_directory();
  return n;
}

// Until `done` holds or `seconds` have passed; what `done` says last.
template <class Done>
bool waitUntil(Done done, int seconds = 10) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return done();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// Where a file's text leaves the text it should have, for a short message.
std::string firstDifference(const std::string& got, const std::string& want) {
  std::size_t i = 0;
  while (i < got.size() && i < want.size() && got[i] == want[i]) ++i;
  return "differs at byte " + std::to_string(i) + " of " + std::to_string(got.size()) + ", wanted " +
         std::to_string(want.size()) + ": \"" + got.substr(i, 20) + "\" instead of \"" + want.substr(i, 20) + "\"";
}

// One recorder as the tests drive it: its buffer, its writer, the file.
struct TTestRecorder {
  TTestRecorder(const std::string& name, std::size_t capacity)
      : Buffer(std::make_shared<TRecSampleBuffer>(capacity)), Writer(Buffer, {}), Name(name) {
    TRecOpenRequest request;
    request.Name = name;
    request.Overwrite = true;
    request.Header = "--- " + name + " ---";
    request.Format = fmt(true, false, false);
    Writer.Open(request);
  }
  void Send(int count) {
    for (int i = 0; i < count; ++i) {
      ++Sent;
      if (Buffer->Append(Sent, static_cast<double>(Sent))) Writer.Wake();
    }
    Writer.Cycle(fmt(true, false, false));
  }
  std::string Want() const {
    std::string want = "--- " + Name + " ---\r\n";
    for (int64_t i = 1; i <= Sent; ++i) want += std::to_string(i) + " " + std::to_string(i) + "\r\n";
    return want;
  }
  std::shared_ptr<TRecSampleBuffer> Buffer;
  TRecWriter Writer;
  std::string Name;
  int64_t Sent = 0;
};

// However many recorders write at once, they share the pool's few threads;
// each file still gets every value of its own recorder, in order. The
// threads go once the last recorder has.
TEST_F(TRecWriterTest, manyRecordersShareThePoolsThreadsAndEachFileIsWholeAndInOrder) {
  ASSERT_TRUE(waitUntil([] { return RecWritingThreads() == 0; })) << "threads left from before";
  const int before = threadCount();
  const int poolSize = RecWritingPoolSize();
  EXPECT_GE(poolSize, 1);
  EXPECT_LE(poolSize, 4);
  constexpr int kRecorders = 200;
  constexpr int kRounds = 20;
  std::vector<std::unique_ptr<TTestRecorder>> recorders;
  int most = 0;
  for (int i = 0; i < kRecorders; ++i)
    recorders.push_back(std::make_unique<TTestRecorder>(dir + "/r" + std::to_string(i) + ".dat", 512));
  // Rounds of different sizes; together more than a buffer half, so the
  // appends wake the writers as well as the cycles, and less than a buffer,
  // so however late a writer comes, nothing is dropped.
  for (int round = 0; round < kRounds; ++round) {
    for (auto& r : recorders) {
      r->Send(1 + (round * 7) % 40);
      most = std::max(most, threadCount() - before);
    }
  }
  for (auto& r : recorders) r->Writer.Close(0, fmt(true, false, false));
  for (auto& r : recorders) {
    ASSERT_TRUE(r->Writer.WaitIdle(std::chrono::seconds(20)));
    most = std::max(most, threadCount() - before);
  }
  EXPECT_LE(most, poolSize);
  EXPECT_LE(RecWritingThreads(), poolSize);
  for (auto& r : recorders) {
    SCOPED_TRACE(r->Name);
    EXPECT_EQ(r->Buffer->TakeLost(), 0u);
    EXPECT_EQ(r->Writer.State().LineNumber, r->Sent);
    EXPECT_TRUE(read(r->Name) == r->Want()) << firstDifference(read(r->Name), r->Want());
  }
  recorders.clear();
  EXPECT_TRUE(waitUntil([&] { return RecWritingThreads() == 0 && threadCount() == before; }))
      << RecWritingThreads() << " writing threads, " << threadCount() - before << " more threads than before";
}

// Named pipes with a reader that never reads: the writes to them hang, as
// to a network share whose server went away. With every thread of the pool
// hanging that way, the other recorders still write, each file whole and in
// order, and the hung ones finish once their pipes are read.
TEST_F(TRecWriterTest, recordersWhoseDisksHangDoNotStopTheOthers) {
  ASSERT_TRUE(waitUntil([] { return RecWritingThreads() == 0; })) << "threads left from before";
  const int before = threadCount();
  const int hungCount = RecWritingPoolSize();
  std::vector<int> readers;
  std::vector<std::unique_ptr<TTestRecorder>> hung;
  for (int i = 0; i < hungCount; ++i) {
    const std::string fifo = dir + "/fifo" + std::to_string(i);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    readers.push_back(::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    ASSERT_GE(readers.back(), 0);
    hung.push_back(std::make_unique<TTestRecorder>(fifo, 1 << 17));
    // Many times what the pipe holds.
    hung.back()->Send(100000);
  }
  for (auto& h : hung)
    ASSERT_TRUE(waitUntil([&] { return h->Writer.BusyFor() >= std::chrono::milliseconds(100); }))
        << "the write to " << h->Name << " did not hang";

  std::vector<std::unique_ptr<TTestRecorder>> others;
  // Buffers that hold everything sent, so that a late writer drops nothing.
  for (int i = 0; i < 20; ++i)
    others.push_back(std::make_unique<TTestRecorder>(dir + "/o" + std::to_string(i) + ".dat", 512));
  // Write cycles as the refresh pass makes them, until every value is in
  // its file.
  const bool written = waitUntil([&] {
    for (auto& o : others) {
      if (o->Sent < 300) o->Send(30);
      o->Writer.Cycle(fmt(true, false, false));
    }
    for (auto& o : others)
      if (o->Sent < 300 || o->Writer.LinesWritten() < o->Sent) return false;
    return true;
  });
  ASSERT_TRUE(written) << "the recorders on answering disks were held up";
  EXPECT_LE(threadCount() - before, 2 * hungCount) << "a thread in place of each hung one, no more";
  for (auto& o : others) o->Writer.Close(0, fmt(true, false, false));
  for (auto& o : others) {
    SCOPED_TRACE(o->Name);
    ASSERT_TRUE(o->Writer.WaitIdle(std::chrono::seconds(10)));
    EXPECT_EQ(o->Writer.State().Failures, 0u);
    EXPECT_TRUE(read(o->Name) == o->Want()) << firstDifference(read(o->Name), o->Want());
  }
  others.clear();
  for (auto& h : hung) EXPECT_GT(h->Writer.BusyFor(), std::chrono::milliseconds(0)) << "still hanging";

  // Read the pipes until every hung recorder has written all it had; the
  // last of it may have come after the last read.
  std::vector<std::string> got(readers.size());
  auto readPipes = [&] {
    char buf[65536];
    for (std::size_t i = 0; i < readers.size(); ++i)
      for (ssize_t n; (n = ::read(readers[i], buf, sizeof buf)) > 0;) got[i].append(buf, static_cast<std::size_t>(n));
  };
  for (auto& h : hung) h->Writer.Close(0, fmt(true, false, false));
  const bool drained = waitUntil([&] {
    readPipes();
    for (auto& h : hung)
      if (!h->Writer.WaitIdle(std::chrono::milliseconds(0))) return false;
    return true;
  }, 20);
  ASSERT_TRUE(drained);
  readPipes();
  for (std::size_t i = 0; i < hung.size(); ++i) {
    SCOPED_TRACE(hung[i]->Name);
    EXPECT_EQ(hung[i]->Writer.State().Failures, 0u);
    EXPECT_TRUE(got[i] == hung[i]->Want()) << firstDifference(got[i], hung[i]->Want());
  }
  hung.clear();
  for (int fd : readers) ::close(fd);
  EXPECT_TRUE(waitUntil([&] { return RecWritingThreads() == 0 && threadCount() == before; }))
      << "the replacements end too";
}

}  // namespace

namespace {

// A translated pattern is filled in one pass and byte for byte: a file name
// need not be UTF-8, and one that holds "%2" is not filled again.
TEST(RecFill, fillsThePlaceholdersOnceAndByteForByte) {
  struct Case {
    const char* what;
    std::string pattern;
    std::vector<std::string> parts;
    std::string want;
  };
  const Case kCases[] = {
      {"in order", "Datei \"%1\" voll: %2", {"a.dat", "Grund"}, "Datei \"a.dat\" voll: Grund"},
      {"other order", "%2 – %1", {"eins", "zwei"}, "zwei – eins"},
      {"not UTF-8", "(%1)", {std::string("\xff\xfe", 2)}, std::string("(\xff\xfe)", 4)},
      {"a part holding a placeholder", "%1: %2", {"%2", "x"}, "%2: x"},
      {"no part for it", "%1 %3 100%", {"a"}, "a %3 100%"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string_view> views(c.parts.begin(), c.parts.end());
    std::string got;
    if (views.size() == 1) got = RecFill(c.pattern, {views[0]});
    if (views.size() == 2) got = RecFill(c.pattern, {views[0], views[1]});
    EXPECT_EQ(got, c.want);
  }
}

}  // namespace

namespace {

// The short path for values with few decimals writes exactly what the
// general conversion writes, and declines everything else.
TEST(FormatShortDecimal, writesWhatTheGeneralConversionWrites) {
  std::mt19937_64 random(4711);
  std::vector<double> values = {1,       -1,     0.1,      -0.0001, 0.0001,  0.00015, 123.45,  99999.9999,
                                1e14,    -1e14,  999999999999999, 0.3,     1.0 / 3, 1e15,    1e-5,     2.5e-4,
                                12345678901.2345, 0.1 + 0.2, 4503599627370496.5, -0.0, 1e300};
  std::uniform_int_distribution<int64_t> digits(-999999999999999, 999999999999999);
  std::uniform_int_distribution<int> places(0, 6);
  for (int i = 0; i < 200000; ++i) {
    values.push_back(static_cast<double>(digits(random)) / std::pow(10.0, places(random)));
    values.push_back(static_cast<double>(digits(random) % 100000) / std::pow(10.0, places(random)));
  }
  for (int i = 0; i < 20000; ++i) {
    double d;
    const uint64_t bits = random();
    std::memcpy(&d, &bits, sizeof d);
    values.push_back(d);
  }
  std::size_t shortCount = 0;
  for (const double v : values) {
    char fast[kMaxSampleLine];
    const std::size_t n = FormatShortDecimal(fast, v, ',');
    if (n == 0) continue;
    ++shortCount;
    char general[kMaxSampleLine];
    bool ok = false;
    const int m = RealToChars(v, general, ok);
    for (int i = 0; i < m; ++i)
      if (general[i] == '.') general[i] = ',';
    ASSERT_EQ(std::string(fast, n), std::string(general, static_cast<std::size_t>(m))) << v;
  }
  EXPECT_GT(shortCount, values.size() / 3) << "the usual values take the short path";
}

}  // namespace
