/*
 * Runs the built simulator (PULTORA_SIM) as a separate process and checks it from outside. Files
 * written by TPXFileRec are replayed over UDP into a TUDPPort, whose decoded values feed a second
 * recorder; the value fields of both files are then compared. Other tests read the simulator's
 * pseudo-terminal, its error output for malformed lines and refused inputs, and a replay from a
 * shell pipe. The fixture swaps in a German locale with ',' decimals, a temporary project
 * directory and the fake clock `g_tick`, and undoes all of it in TearDown. In each case the copy
 * recorder is set up and started before the port connects and the simulator runs.
 */
#include "InstrumentTestUtil.h"
#include "PortTestUtil.h"
#include "instruments/uPXFileRec.h"
#include "ports/uUDPPort.h"
#include "protocol/uConvert.h"

#include <QElapsedTimer>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Clock handed to the recorder in SetUp; `record` sets it before every sample, so the time stamps
// written are exact multiples of the step rather than wall time.
std::atomic<int64_t> g_tick{0};
int64_t fakeTick() { return g_tick.load(); }

// Reads the whole file as bytes; a file that cannot be opened gives an empty string, because both
// iterators then compare equal.
std::string readFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The last field of every sample line of a recorder file: the values.
std::vector<std::string> recordedValues(const std::string& name) {
  // Lines are split on "\r\n" only; a last line without a line end runs to the end of the text,
  // and `start` then passes `text.size()`, which ends the loop.
  std::vector<std::string> out;
  const std::string text = readFile(name);
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 2;
    // Blank lines, the "sep=;" header and "--- date time ---" session headers carry no value.
    if (line.empty() || line == "sep=;" || line.rfind("--- ", 0) == 0) continue;
    // CSV lines end in ';', so it is dropped first to make the value the last field.
    if (line.back() == ';') line.pop_back();
    // The last ';' or space works for both layouts: "1;0,00;12,5;" becomes "1;0,00;12,5" and
    // yields "12,5", while "1 0,00 1" yields "1"; a line with neither separator is taken whole.
    const std::size_t cut = line.find_last_of("; ");
    out.push_back(cut == std::string::npos ? line : line.substr(cut + 1));
  }
  return out;
}

// Files made by the real recorder are replayed by the built simulator into a
// real UDP port on 127.0.0.1, where a second recorder writes them down again.
class PultoraSimTest : public ::testing::Test {
 protected:
  // The locale is saved before the German default is set, so TearDown can restore it; with ',' as
  // the separator, values are written as "-1,75" rather than "-1.75".
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    SetDecimalSeparator(',');
    previousLocale = QLocale();
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    SetFileRecProjectDir([this] { return dir.path().toStdString() + "/"; });
    SetFileRecTick(&fakeTick);
    SetPortTerminal(path.terminal.get());
    SetPortTermEcho(&echo);
  }
  // Ports are deleted while the terminal and echo hooks still point at live fixture members, and
  // only then are the hooks cleared.
  void TearDown() override {
    TPXPort::DeleteAllPorts();
    SetPortTerminal(nullptr);
    SetPortTermEcho(nullptr);
    DisplayList().clear();
    sheet.reset();
    SetFileRecTick(nullptr);
    SetFileRecProjectDir({});
    QLocale::setDefault(previousLocale);
  }

  // A recording of `count` values, `stepMs` apart, through the recorder.
  std::string record(const char* name, bool csv, bool ordinal, bool timestamp, int count, int stepMs) {
    // The recorder is a child of `sheet` but is deleted here explicitly once it has stopped, so
    // its file is complete when the path is returned.
    auto* r = new TPXFileRec(sheet.get());
    r->SetFileName(name);
    r->SetCsvFile(csv);
    r->SetOrdinal(ordinal);
    r->SetTimestamp(timestamp);
    // StreamStart and sample 0 both see tick 5000; sample i gets 5000 + i*stepMs and the value
    // i*1.25 - 3, so five samples give -3, -1.75, -0.5, 0.75, 2.
    g_tick = 5000;
    r->StreamStart();
    for (int i = 0; i < count; ++i) {
      g_tick = 5000 + int64_t{i} * stepMs;
      r->SetPendingValue(i * 1.25 - 3);
    }
    r->StreamStop();
    delete r;
    return dir.path().toStdString() + "/" + name;
  }

  // Port "0" lets the system choose the local port, which BoundPort later reports to the
  // simulator; the client side points at the loopback peer.
  TUDPPort* connectPort() {
    auto* port = new TUDPPort();
    port->Ip = "127.0.0.1";
    port->Port = "0";
    port->ClientIp = "127.0.0.1";
    port->ClientPort = std::to_string(peer.port());
    port->Connect();
    // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value;
    // the failure message carries the connect error.
    EXPECT_TRUE(port->Connected.load()) << port->LastConnectError();
    port->StartReceive();
    return port;
  }

  // Runs the simulator to its end; its error output is kept.
  bool runSim(const QStringList& args, qint64& elapsedMs) {
    QProcess sim;
    QElapsedTimer clock;
    clock.start();
    sim.start(QStringLiteral(PULTORA_SIM), args);
    if (!sim.waitForFinished(20000)) {
      sim.kill();
      sim.waitForFinished();
      return false;
    }
    elapsedMs = clock.elapsed();
    simErrors = QString::fromUtf8(sim.readAllStandardError());
    return sim.exitStatus() == QProcess::NormalExit && sim.exitCode() == 0;
  }

  QTemporaryDir dir;
  QLocale previousLocale;
  TTestReceivePath path;
  RecordingEcho echo;
  LoopbackSocket peer;
  std::unique_ptr<QWidget> sheet = std::make_unique<QWidget>();
  QString simErrors;
};

// Each case covers one recorder layout; the ":7" after the path matches the copy's source "#7".
TEST_F(PultoraSimTest, replayedRecordingsArriveInOrderAtTheirPace) {
  struct Case {
    const char* file;
    bool csv, ordinal, timestamp;
  };
  constexpr Case kCases[] = {
      {"csv-all.dat", true, true, true},
      {"plain-all.dat", false, true, true},
      {"plain-time.dat", false, false, true},
      {"csv-value.dat", true, false, false},
  };
  constexpr int kValues = 21;
  constexpr int kStepMs = 50;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.file);
    const std::string source = record(c.file, c.csv, c.ordinal, c.timestamp, kValues, kStepMs);
    const std::vector<std::string> want = recordedValues(source);
    // Guards the comparison below: if the source recording were incomplete, an equal copy would
    // prove nothing.
    ASSERT_EQ(want.size(), static_cast<std::size_t>(kValues));

    auto* copy = new TPXFileRec(sheet.get());
    copy->SetSource("#7");
    copy->SetFileName("copy.dat");
    BuildDependencies();
    copy->StreamStart();
    TUDPPort* port = connectPort();
    qint64 elapsed = 0;
    // Time-stamped files keep their pace (one second at double speed),
    // the others follow the rate.
    ASSERT_TRUE(runSim({"--replay", QString::fromStdString(source + ":7"), "--udp",
                        QStringLiteral("127.0.0.1:%1").arg(port->BoundPort()), "--listen", "127.0.0.1:0", "--speed",
                        "2", "--rate", "40", "--quiet"},
                       elapsed))
        << simErrors.toStdString();
    EXPECT_TRUE(simErrors.isEmpty()) << simErrors.toStdString();
    // The simulator can exit before every datagram has been decoded, so the test waits for the
    // count before it stops the copy.
    EXPECT_TRUE(WaitFor([&] { return port->DecodedMessages() >= static_cast<uint64_t>(kValues); }));
    port->Disconnect();
    copy->StreamStop();
    EXPECT_EQ(recordedValues(dir.path().toStdString() + "/copy.dat"), want);
    // Timed: 20 gaps * 50 ms / 2 = 500 ms. Untimed: 20 * 1000 / 40 / 2 = 250 ms. Only half of that
    // is required, to leave slack for scheduling.
    const qint64 span = c.timestamp ? (kValues - 1) * kStepMs / 2 : (kValues - 1) * 1000 / 40 / 2;
    EXPECT_GE(elapsed, span / 2) << "played at its pace, not at once";
    // Clears this case's port, so the next case connects a fresh one.
    TPXPort::DeleteAllPorts();
    delete copy;
  }
}

TEST_F(PultoraSimTest, malformedLinesAreReportedWithTheirNumberAndSkipped) {
  const std::string name = dir.path().toStdString() + "/mixed.dat";
  std::ofstream(name, std::ios::binary) << "sep=;\r\n"
                                           "--- 14.12.2024 09:31:05 ---\r\n"
                                           "1;0,00;12,5;\r\n"
                                           "2;0,05;zwölf;\r\n"
                                           "3;0,10;13;\r\n"
                                           "4;0,15;14\r\n"
                                           "--- 14.12.2024 09:40:00 ---\r\n"
                                           "1;0,00;-1,5E-3;\r\n";
  auto* copy = new TPXFileRec(sheet.get());
  copy->SetSource("#3");
  copy->SetFileName("copy.dat");
  BuildDependencies();
  copy->StreamStart();
  TUDPPort* port = connectPort();
  qint64 elapsed = 0;
  ASSERT_TRUE(runSim({"--replay", QString::fromStdString(name + ":3"), "--udp",
                      QStringLiteral("127.0.0.1:%1").arg(port->BoundPort()), "--listen", "127.0.0.1:0", "--quiet"},
                     elapsed))
      << simErrors.toStdString();
  EXPECT_TRUE(WaitFor([&] { return port->DecodedMessages() >= 3; }));
  port->Disconnect();
  copy->StreamStop();
  // SkipEmptyParts drops the empty piece after the final newline, so exactly one entry stays per
  // reported line.
  const QStringList errors = simErrors.split(u'\n', Qt::SkipEmptyParts);
  ASSERT_EQ(errors.size(), 2) << simErrors.toStdString();
  EXPECT_TRUE(errors[0].startsWith(QString::fromStdString(name + ":4: "))) << errors[0].toStdString();
  EXPECT_TRUE(errors[1].startsWith(QString::fromStdString(name + ":6: "))) << errors[1].toStdString();
  // "-1,5E-3" comes back as "-0,0015" because the copy recorder writes the decoded number, not the
  // original text.
  EXPECT_EQ(recordedValues(dir.path().toStdString() + "/copy.dat"),
            (std::vector<std::string>{"12,5", "13", "-0,0015"}));
  delete copy;
}

// Over a pseudo-terminal the values come as a character stream, in order,
// and the simulator stays long enough for the last ones to be read.
TEST_F(PultoraSimTest, replayReachesAPseudoTerminal) {
  // Ordinals but no time stamps, so the pace comes from "--rate 50" rather than from the 10 ms
  // steps.
  const std::string name = record("pty.dat", false, true, false, 5, 10);
  QProcess sim;
  sim.start(QStringLiteral(PULTORA_SIM), {"--pty", "--replay", QString::fromStdString(name + ":12"), "--rate", "50",
                                          "--quiet"});
  // The first line the simulator prints names the pseudo-terminal; everything from "/dev/" on is
  // taken as its path.
  ASSERT_TRUE(sim.waitForReadyRead(10000));
  const QString banner = QString::fromUtf8(sim.readLine()).trimmed();
  const qsizetype at = banner.indexOf(QStringLiteral("/dev/"));
  ASSERT_GE(at, 0) << banner.toStdString();
  const int fd = ::open(banner.mid(at).toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  termios t{};
  ASSERT_EQ(tcgetattr(fd, &t), 0);
  // Raw mode turns off echo, line buffering and output translation, so the bytes read are exactly
  // the bytes the simulator wrote.
  cfmakeraw(&t);
  ASSERT_EQ(tcsetattr(fd, TCSANOW, &t), 0);
  std::string got;
  const std::string want = "#12F-3;#12F-1,75;#12F-0,5;#12F0,75;#12F2;";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Stops when enough bytes have arrived or after 10 s; a read of 0 or less (end or error) breaks
  // out at once.
  while (got.size() < want.size() && std::chrono::steady_clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    char buf[256];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  EXPECT_EQ(got, want);
  // The simulator must exit by itself only after the last values have been read, not while they
  // are still on their way.
  EXPECT_TRUE(sim.waitForFinished(10000)) << "ends by itself without --loop";
  EXPECT_EQ(sim.exitCode(), 0);
}

// Whatever --replay is given, the simulator ends soon, by itself, with a
// message and a failure code: no waiting for days, no reading without end,
// no abort.
TEST_F(PultoraSimTest, filesThatCannotBeReplayedEndTheSimulatorSoonWithAMessage) {
  const std::string base = dir.path().toStdString() + "/";
  auto write = [&](const char* name, const std::string& bytes) {
    std::ofstream(base + name, std::ios::binary) << bytes;
    return base + name;
  };
  std::string junk;
  // 20000 bytes produced by arithmetic, which form no recorder lines.
  for (int i = 0; i < 20000; ++i) junk.push_back(static_cast<char>(i * 7919 % 256));
  const std::string sparse = base + "huge.dat";
  {
    const int fd = ::open(sparse.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    // Sparse file of 1 GiB + 1 byte: it passes the size limit by one byte and costs no disk space.
    ASSERT_EQ(::ftruncate(fd, (off_t{1} << 30) + 1), 0);
    ::close(fd);
  }
  struct Case {
    std::string name;
    QStringList args;
    const char* message;
  };
  auto replay = [](const std::string& path) { return QStringList{"--replay", QString::fromStdString(path)}; };
  // A valid recording, so the speed and rate cases fail only because of the option.
  const std::string recording = write("ok.dat", "1 0,00 1\r\n2 0,10 2\r\n");
  const Case kCases[] = {
      {"folder", replay(dir.path().toStdString()), "is a folder"},
      {"device without end", replay("/dev/zero"), "a device or socket"},
      {"file beyond 1 GiB", replay(sparse), "larger than 1073741824 bytes"},
      {"a pause of years", replay(write("gap.dat", "1 0,00 1\r\n2 100000000,00 2\r\n")),
       "pauses of more than 86400 s are not replayed"},
      {"time stamp beyond any number",
       replay(write("inf.dat", "1;0,00;1;\r\n2;" + std::string(240, '9') + ",00;2;\r\n")),
       "1e+240 s after the value before"},
      {"bytes that are no recording", replay(write("junk.dat", junk)), "no values to replay"},
      {"empty file", replay(write("empty.dat", "")), "no values to replay"},
      {"speed that is no number", replay(recording) << "--speed" << "nan", "--speed must lie"},
      {"speed so slow that a pause outlasts the clock", replay(recording) << "--speed" << "1e-300",
       "--speed must lie"},
      {"rate so slow that a round outlasts the clock", replay(recording) << "--rate" << "1e-300",
       "--rate must lie"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    QProcess sim;
    QElapsedTimer clock;
    clock.start();
    sim.start(QStringLiteral(PULTORA_SIM),
              QStringList(c.args) << "--udp" << QStringLiteral("127.0.0.1:%1").arg(peer.port()) << "--listen"
                                  << "127.0.0.1:0"
                                  << "--quiet");
    // The bound is 5 s; a simulator still running is killed and reaped before the ASSERT ends the
    // test.
    const bool ended = sim.waitForFinished(5000);
    if (!ended) {
      sim.kill();
      sim.waitForFinished();
    }
    ASSERT_TRUE(ended) << "still running after 5 s";
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_EQ(sim.exitStatus(), QProcess::NormalExit) << "ends by itself, no abort";
    EXPECT_NE(sim.exitCode(), 0);
    const QString errors = QString::fromUtf8(sim.readAllStandardError());
    EXPECT_TRUE(errors.contains(QString::fromUtf8(c.message))) << errors.toStdString();
    // Output under 4000 characters shows that the junk file is not reported line by line without
    // end.
    EXPECT_LT(errors.size(), 4000) << "a bounded number of messages";
  }
}

// A pipe, such as a shell's <(...), is replayed like a file.
TEST_F(PultoraSimTest, replayReadsAPipe) {
  QProcess sim;
  // With bash -c, the argument after the script becomes $0, here the simulator path; `exec`
  // replaces the shell, and <(...) hands over a /dev/fd path, to which ":4" is appended.
  sim.start(QStringLiteral("bash"),
            {"-c", QStringLiteral("exec \"$0\" --replay <(printf '1 0,00 12,5\\r\\n2 0,05 13\\r\\n'):4 "
                                  "--udp 127.0.0.1:%1 --listen 127.0.0.1:0 --quiet")
                       .arg(peer.port()),
             QStringLiteral(PULTORA_SIM)});
  std::string got;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Collects datagrams until the last value has arrived or 10 s have passed.
  while (got.find("#4F13;") == std::string::npos && std::chrono::steady_clock::now() < deadline)
    got += peer.receive(100);
  // Exact equality also proves that nothing was sent besides the two values.
  EXPECT_EQ(got, "#4F12,5;#4F13;");
  ASSERT_TRUE(sim.waitForFinished(10000));
  EXPECT_EQ(sim.exitCode(), 0) << sim.readAllStandardError().toStdString();
}

}  // namespace
