#include "instruments/uPXFileRec.h"

#include "CrLfLines.h"
#include "InstrumentTestUtil.h"
#include "SmallTmpfs.h"
#include "protocol/uConvert.h"
#include "protocol/uDiagLog.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

std::atomic<int64_t> g_tick{0};
int64_t fakeTick() { return g_tick.load(); }

class TLogLines : public TDiagSink {
 public:
  void Line(std::string_view text) override { Lines.emplace_back(text); }
  bool Has(std::string_view part) const {
    for (const std::string& l : Lines)
      if (l.find(part) != std::string::npos) return true;
    return false;
  }
  std::vector<std::string> Lines;
};

const QRegularExpression kHeader(QStringLiteral(R"(^--- \d\d\.\d\d\.\d\d\d\d \d\d:\d\d:\d\d ---$)"));

class TPXFileRecTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    projectDir = dir.path().toStdString() + "/";
    SetDecimalSeparator(',');
    previousLocale = QLocale();
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    SetFileRecProjectDir([this] { return projectDir; });
    g_tick = 1000000;
    SetFileRecTick(&fakeTick);
    DiagLog::SetSink(&log);
    sheet = std::make_unique<QWidget>();
    sheet->resize(400, 300);
    sheet->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet.get()));
    BuildFileRecSection(loader, sheet.get());
  }
  void TearDown() override {
    ClearCompileStateAll();
    SetCompileStateWanted(false);
    sheet.reset();
    DisplayList().clear();
    ForgetClassFileLoadSets();
    DiagLog::SetSink(nullptr);
    SetFileRecProblemHook({});
    SetFileRecTick(nullptr);
    SetFileRecProjectDir({});
    QLocale::setDefault(previousLocale);
    SetDecimalSeparator(',');
  }

  TPXFileRec* addRecorder(const char* source, std::size_t capacity = TRecSampleBuffer::kDefaultCapacity) {
    auto* r = new TPXFileRec(sheet.get(), capacity);
    r->SetSource(source);
    return r;
  }

  std::string path(const std::string& name) const { return projectDir + name; }

  static std::string read(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  // The file's lines; every one must end with CR LF.
  static std::vector<std::string> lines(const std::string& name) { return crLfLines(read(name)); }

  static bool isHeader(const std::string& line) { return kHeader.match(QString::fromStdString(line)).hasMatch(); }

  // The value lines, with every header checked and left out.
  static std::vector<std::string> values(const std::string& name, int headers) {
    std::vector<std::string> out;
    int seen = 0;
    for (const std::string& l : lines(name)) {
      if (isHeader(l)) {
        ++seen;
      } else {
        out.push_back(l);
      }
    }
    EXPECT_EQ(seen, headers);
    return out;
  }

  void receive(const char* msg) { path_.Receive(msg); }

  std::string save() {
    std::vector<TFLSaveItem> items;
    for (TPXElement* e : ElementList()) items.push_back({e, e->PXFileLoadSet, e->IsChild});
    std::ostringstream out;
    EXPECT_TRUE(loader.SaveToStream(out, {}, items));
    return out.str();
  }

  static bool anyMessageBox() {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (qobject_cast<QMessageBox*>(w)) return true;
    return false;
  }

  QTemporaryDir dir;
  std::string projectDir;
  QLocale previousLocale;
  TLogLines log;
  TTestReceivePath path_;
  std::unique_ptr<QWidget> sheet;
  TFileLoad loader;
};

TEST_F(TPXFileRecTest, newRecorderHasItsClassDefaults) {
  TPXFileRec* r = addRecorder("");
  EXPECT_EQ(r->KindNumber, 10);
  EXPECT_EQ(r->ClassTag, "PXFileRec");
  EXPECT_EQ(r->InputKind, kInputFormula);
  EXPECT_EQ(r->PXFileLoadSet, loader.FindSet("PXFILEREC"));
  EXPECT_TRUE(r->Displays && r->Streams && r->EditOnly && r->RefreshUnlocked);
  EXPECT_EQ(r->size(), QSize(100, 40));
  EXPECT_EQ(r->FrameWidth, 4);
  EXPECT_EQ(r->Frame->BrushColor(), 0xC0C0C0u);
  EXPECT_EQ(r->Frame->PenColor(), 0xC0C0C0u);
  EXPECT_EQ(r->Denom, "Rekorder");
  EXPECT_EQ(r->FileName, "record.dat");
  EXPECT_TRUE(r->ShowSource && r->ShowDenom && r->Ordinal);
  EXPECT_FALSE(r->Timestamp || r->CsvFile || r->FileCreated);
  EXPECT_EQ(r->NameLabel->objectName(), "NameLabel");
  EXPECT_EQ(r->FileLabel->objectName(), "FileLabel");
  EXPECT_EQ(r->NameLabel->text(), "Rekorder");
  EXPECT_EQ(r->FileLabel->text(), "record.dat");
  EXPECT_EQ(r->NameLabel->geometry(), QRect(3, 0, 97, 20));
  EXPECT_EQ(r->FileLabel->geometry(), QRect(3, 20, 97, 20));
  r->SetWidth(150);
  EXPECT_EQ(r->FileLabel->geometry(), QRect(3, 20, 147, 20));
}

TEST_F(TPXFileRecTest, defaultSettingsWriteNumberedValues) {
  TPXFileRec* r = addRecorder("#5");
  BuildDependencies();
  r->StreamStart();
  receive("#5F12,5;");
  RefreshInstruments();
  receive("#5F13;");
  RefreshInstruments();
  r->StreamStop();
  const auto l = lines(path("record.dat"));
  ASSERT_EQ(l.size(), 3u);
  EXPECT_TRUE(isHeader(l[0])) << l[0];
  EXPECT_EQ(l[1], "1 12,5");
  EXPECT_EQ(l[2], "2 13");
  EXPECT_FALSE(r->Failed());
  EXPECT_FALSE(anyMessageBox());
}

TEST_F(TPXFileRecTest, csvWithNumberAndTimeStamp) {
  TPXFileRec* r = addRecorder("#5");
  r->SetCsvFile(true);
  r->SetTimestamp(true);
  BuildDependencies();
  r->StreamStart();
  g_tick += 410;
  receive("#5F12,5;");
  r->StreamStop();
  const auto l = lines(path("record.dat"));
  ASSERT_EQ(l.size(), 3u);
  EXPECT_EQ(l[0], "sep=;");
  EXPECT_TRUE(isHeader(l[1])) << l[1];
  EXPECT_EQ(l[2], "1;0,41;12,5;");
}

TEST_F(TPXFileRecTest, bothDecimalSeparators) {
  for (const char separator : {',', '.'}) {
    SCOPED_TRACE(separator);
    SetDecimalSeparator(separator);
    TPXFileRec* r = addRecorder("#5/4");
    r->SetTimestamp(true);
    BuildDependencies();
    r->StreamStart();
    g_tick += 1250;
    receive("#5F5;");
    r->StreamStop();
    const auto v = values(path("record.dat"), 1);
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0], separator == ',' ? "1 1,25 1,25" : "1 1.25 1.25");
    delete r;
  }
}

// A new connection appends its own header; numbering and the connected time
// run on, the time away is not counted.
TEST_F(TPXFileRecTest, reconnectingAppendsAndCountsOn) {
  TPXFileRec* r = addRecorder("#5");
  r->SetTimestamp(true);
  BuildDependencies();
  r->StreamStart();
  g_tick += 2000;
  receive("#5F5;");
  g_tick += 1000;
  r->StreamStop();
  EXPECT_EQ(r->WriterState().Elapsed, 3000);
  g_tick += 60000;
  r->StreamStart();
  g_tick += 500;
  receive("#5F6;");
  r->StreamStop();
  const auto l = lines(path("record.dat"));
  ASSERT_EQ(l.size(), 4u);
  EXPECT_TRUE(isHeader(l[0]));
  EXPECT_EQ(l[1], "1 2,00 5");
  EXPECT_TRUE(isHeader(l[2]));
  EXPECT_EQ(l[3], "2 3,50 6");
}

TEST_F(TPXFileRecTest, resetOverwritesAtTheNextConnection) {
  TPXFileRec* r = addRecorder("#5");
  BuildDependencies();
  r->StreamStart();
  receive("#5F1;");
  receive("#5F2;");
  r->StreamStop();
  r->ResetValue();
  EXPECT_FALSE(r->FileCreated);
  r->StreamStart();
  receive("#5F3;");
  r->StreamStop();
  const auto v = values(path("record.dat"), 1);
  ASSERT_EQ(v.size(), 1u);
  EXPECT_EQ(v[0], "1 3");
}

TEST_F(TPXFileRecTest, bareNamesLandInTheProjectDirectory) {
  TPXFileRec* r = addRecorder("#5");
  struct Case {
    std::string fileName;
    std::string want;
  };
  const Case kCases[] = {
      {"", projectDir + "record.dat"},
      {"x.csv", projectDir + "x.csv"},
      {"/abs/x.csv", "/abs/x.csv"},
      {"sub/x.csv", "sub/x.csv"},
      {"C:\\x.csv", "C:\\x.csv"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.fileName);
    r->SetFileName(c.fileName);
    EXPECT_EQ(r->FullFileName(), c.want);
  }
  projectDir.clear();
  r->SetFileName("x.csv");
  EXPECT_EQ(r->FullFileName(), "x.csv") << "without a project: the working directory";

  projectDir = dir.path().toStdString() + "/";
  ASSERT_TRUE(QDir(dir.path()).mkdir("other"));
  const std::string full = projectDir + "other/y.dat";
  r->SetFileName(full);
  BuildDependencies();
  r->StreamStart();
  receive("#5F7;");
  r->StreamStop();
  EXPECT_EQ(values(full, 1), std::vector<std::string>{"1 7"});
}

// Values from the manual receive while disconnected wait for the next
// connection and follow its header. Texts are not recorded.
TEST_F(TPXFileRecTest, valuesBeforeTheConnectionFollowItsHeader) {
  TPXFileRec* r = addRecorder("#5");
  BuildDependencies();
  receive("#5F1;");
  receive("#5SEins;");
  RefreshInstruments();
  EXPECT_FALSE(QFile::exists(QString::fromStdString(path("record.dat"))));
  r->StreamStart();
  receive("#5F2;");
  RefreshInstruments();
  r->StreamStop();
  EXPECT_EQ(values(path("record.dat"), 1), (std::vector<std::string>{"1 1", "2 2"}));
}

// A receive thread decodes as a port does while the GUI thread keeps running
// refresh passes: every value reaches the file once, in order.
TEST_F(TPXFileRecTest, everyValueFromAReceiveThreadIsWrittenOnceInOrder) {
  TPXFileRec* r = addRecorder("#5");
  BuildDependencies();
  r->StreamStart();
  constexpr int kMessages = 100000;
  std::atomic<bool> done{false};
  std::atomic<int> passes{0};
  std::thread receiver([&] {
    char msg[32];
    for (int i = 1; i <= kMessages; ++i) {
      // Half way, wait for a pass, so that however the threads are
      // scheduled, passes run while values are still coming.
      if (i == kMessages / 2) {
        const int seen = passes;
        while (passes == seen) std::this_thread::yield();
      }
      const int n = std::snprintf(msg, sizeof msg, "#5F%d;", i);
      path_.Receive(std::string_view(msg, static_cast<std::size_t>(n)));
    }
    done = true;
  });
  while (!done) {
    RefreshInstruments();
    ++passes;
    QCoreApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  receiver.join();
  RefreshInstruments();
  r->StreamStop();
  EXPECT_EQ(r->LostValues(), 0u);
  const auto v = values(path("record.dat"), 1);
  ASSERT_EQ(v.size(), static_cast<std::size_t>(kMessages));
  for (int i = 1; i <= kMessages; ++i) {
    const std::string want = std::to_string(i) + " " + std::to_string(i);
    ASSERT_EQ(v[static_cast<std::size_t>(i - 1)], want);
  }
}

// The messages of one read are recalculated together, once, for what shows
// only the last of them; the recorder beside such a display still writes
// every one of them.
TEST_F(TPXFileRecTest, everyValueOfOneReadIsWritten) {
  TPXFileRec* r = addRecorder("#5");
  auto* display = new TPXNumericDisp(sheet.get());
  display->SetSource("#5*2");
  BuildDependencies();
  r->StreamStart();
  path_.ReceiveBatch({"#5F1;", "#5F2,5;", "#6F9;", "#5F3;"});
  RefreshInstruments();
  r->StreamStop();
  EXPECT_EQ(values(path("record.dat"), 1), (std::vector<std::string>{"1 1", "2 2,5", "3 3"}));
  EXPECT_EQ(display->PendingValue.load(), 6);
  delete display;
}

// A whole second at 100 000 values per second before one write cycle:
// nothing is lost, the cycle writes them all.
TEST_F(TPXFileRecTest, hundredThousandValuesInOneCycleAreAllWritten) {
  TPXFileRec* r = addRecorder("#5");
  BuildDependencies();
  r->StreamStart();
  for (int i = 0; i < 100000; ++i) r->SetPendingValue(i);
  RefreshInstruments();
  ASSERT_TRUE(r->WaitForWriter());
  EXPECT_EQ(r->LostValues(), 0u);
  EXPECT_EQ(r->Samples().Pending(), 0u) << "the cycle wrote them all";
  r->StreamStop();
  const auto v = values(path("record.dat"), 1);
  ASSERT_EQ(v.size(), 100000u);
  EXPECT_EQ(v.back(), "100000 99999");
}

// Values before the connection wait in the buffer, where the writer does not
// take them: so the overflow does not depend on how fast the writer is.
TEST_F(TPXFileRecTest, overflowIsCountedLoggedAndShown) {
  TPXFileRec* r = addRecorder("#5", 100);
  BuildDependencies();
  for (int i = 1; i <= 150; ++i) r->SetPendingValue(i);
  r->StreamStart();
  RefreshInstruments();
  ASSERT_TRUE(r->WaitForWriter());
  EXPECT_EQ(r->LostValues(), 50u);
  EXPECT_TRUE(log.Has("50 Werte verloren")) << "the diagnostic log has the count";
  r->SetPendingValue(151);
  r->StreamStop();
  const auto v = values(path("record.dat"), 1);
  ASSERT_EQ(v.size(), 101u);
  EXPECT_EQ(v[99], "100 100");
  EXPECT_EQ(v[100], "101 151");
  EXPECT_EQ(r->FileLabel->text(), "50 Werte verloren");
  EXPECT_EQ(r->FileLabel->palette().color(QPalette::WindowText), ToQColor(TPXFileRec::kAlertColor));
  EXPECT_TRUE(r->FileLabel->toolTip().contains(QString::fromStdString(path("record.dat"))));
  EXPECT_EQ(r->RunProblems(), QStringList{QString::fromUtf8("Dateischreiber \"Rekorder\" (record.dat): 50 Werte verloren")});
  SavePicture(r->grab().toImage(), "filerec-lost");
  r->StreamStart();
  EXPECT_EQ(r->LostValues(), 50u) << "the count stays across connections";
  EXPECT_EQ(r->FileLabel->text(), "50 Werte verloren");
  r->StreamStop();
  r->ResetValue();
  EXPECT_EQ(r->LostValues(), 0u) << "until the values are cleared";
  EXPECT_EQ(r->FileLabel->text(), "record.dat");
  EXPECT_TRUE(r->RunProblems().isEmpty());
}

// A file that cannot be made is shown on the face and in the log, with its
// name and the reason; nothing else happens, no message box.
TEST_F(TPXFileRecTest, fileThatCannotBeCreatedIsShownAndLogged) {
  const std::string plain = path("plain.dat");
  ASSERT_TRUE(std::ofstream(plain).good());
  struct Case {
    const char* what;
    std::string name;
    const char* reason;
  };
  const Case kCases[] = {
      {"missing directory", projectDir + "no/such/r.dat", "Datei oder Verzeichnis fehlt"},
      {"path under a file", plain + "/r.dat", "Pfad führt durch eine Datei"},
      {"a directory", projectDir + ".", "Name ist ein Verzeichnis"},
      {"1000 characters", std::string(1000, 'n'), "Name zu lang"},
      {"full disk", "/dev/full", "Datenträger voll"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    log.Lines.clear();
    TPXFileRec* r = addRecorder("#5");
    r->SetFileName(c.name);
    BuildDependencies();
    r->StreamStart();
    ASSERT_TRUE(r->WaitForWriter());
    ASSERT_TRUE(r->Failed());
    const std::string full = r->FullFileName();
    EXPECT_NE(r->FailureText().find(full), std::string::npos) << r->FailureText();
    EXPECT_NE(r->FailureText().find(c.reason), std::string::npos) << r->FailureText();
    EXPECT_TRUE(log.Has(full)) << "the log names the file";
    EXPECT_TRUE(log.Has(c.reason)) << "the log gives the reason";
    EXPECT_EQ(r->FileLabel->text(), QStringLiteral("Fehler: ") + QString::fromUtf8(c.reason));
    EXPECT_EQ(r->Frame->PenColor(), TPXFileRec::kAlertColor);
    receive("#5F1;");
    RefreshInstruments();
    receive("#5F2;");
    r->StreamStop();
    EXPECT_EQ(r->UnwrittenValues(), 2u);
    EXPECT_TRUE(log.Has("2 Werte nicht in die Datei geschrieben"));
    EXPECT_TRUE(r->Failed()) << "the face keeps showing it after the connection";
    EXPECT_FALSE(anyMessageBox());
    if (std::string_view(c.what) == "1000 characters") {
      EXPECT_TRUE(r->FileLabel->alignment() & Qt::AlignLeft);
      SavePicture(r->grab().toImage(), "filerec-failed");
    }
    delete r;
  }
}

TEST_F(TPXFileRecTest, compileStateViewMarksAFailedFile) {
  TPXFileRec* ok = addRecorder("#5");
  TPXFileRec* failed = addRecorder("#5");
  failed->SetTop(50);
  failed->SetFileName(projectDir + "missing/r.dat");
  BuildDependencies();
  failed->StreamStart();
  failed->StreamStop();
  ShowEditOnly(false);
  EXPECT_FALSE(failed->isVisible());
  SetCompileStateWanted(true);
  ShowCompileStateAll();
  EXPECT_TRUE(failed->isVisible());
  EXPECT_EQ(ok->Frame->PenColor(), TPXElement::kCompileOk);
  EXPECT_EQ(failed->Frame->PenColor(), TPXFileRec::kAlertColor);
  sheet->resize(120, 100);
  SavePicture(sheet->grab().toImage(), "filerec-compile-state");
  ClearCompileStateAll();
  EXPECT_FALSE(failed->isVisible());
  EXPECT_EQ(ok->Frame->PenColor(), 0xC0C0C0u);
  EXPECT_EQ(failed->Frame->PenColor(), TPXFileRec::kAlertColor) << "the face still marks it";
}

// A write error part way (the disk fills up, here a file size limit) is
// shown once; the GUI goes on and the rest of the connection's values are
// counted, not written. Only whole lines stay in the file; the numbers of
// the lost values are used up, so the gap in the numbering is exactly the
// count shown, and the next connection's header starts a line of its own.
// The failure, with its time, stays through later connections until
// "Werte löschen".
TEST_F(TPXFileRecTest, writeErrorWhileRecordingIsShown) {
  TPXFileRec* r = addRecorder("#5");
  BuildDependencies();
  r->StreamStart();
  receive("#5F1;");
  RefreshInstruments();
  ASSERT_TRUE(r->WaitForWriter());
  const std::size_t written = read(path("record.dat")).size();
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  auto* previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit limited = old;
  // Four lines "2 0" .. "5 3" and three bytes of the fifth.
  limited.rlim_cur = written + 23;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
  const int64_t before = QDateTime::currentMSecsSinceEpoch();
  for (int i = 0; i < 100; ++i) r->SetPendingValue(i);
  RefreshInstruments();
  ASSERT_TRUE(r->WaitForWriter());
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, previous);
  ASSERT_TRUE(r->Failed());
  EXPECT_NE(r->FailureText().find("Datei zu groß"), std::string::npos);
  EXPECT_GE(r->FailedAt(), before);
  EXPECT_LE(r->FailedAt(), QDateTime::currentMSecsSinceEpoch());
  const std::size_t logged = log.Lines.size();
  for (int i = 0; i < 10; ++i) {
    r->SetPendingValue(i);
    RefreshInstruments();
    ASSERT_TRUE(r->WaitForWriter());
  }
  EXPECT_EQ(log.Lines.size(), logged) << "reported once, not on every cycle";
  r->StreamStop();
  EXPECT_EQ(r->UnwrittenValues(), 106u);
  EXPECT_EQ(read(path("record.dat")).size(), written + 20) << "the broken line is cut off";

  // The next connection (by hand or automatic, both start the stream anew).
  r->StreamStart();
  receive("#5F7;");
  r->StreamStop();
  const auto l = lines(path("record.dat"));
  ASSERT_EQ(l.size(), 8u);
  EXPECT_EQ(l[1], "1 1");
  EXPECT_EQ(l[5], "5 3");
  EXPECT_TRUE(isHeader(l[6])) << "a header of its own: " << l[6];
  EXPECT_EQ(l[7], "112 7") << "5 whole lines, then 106 numbers of lost values";
  ASSERT_TRUE(r->Failed()) << "still shown after the next connection";
  const QStringList problems = r->RunProblems();
  ASSERT_EQ(problems.size(), 2) << problems.join(u'\n').toStdString();
  EXPECT_TRUE(QRegularExpression(QString::fromUtf8(R"(^Dateischreiber "Rekorder" \(record\.dat\): Fehler: Datei zu groß )"
                                                   R"(\(am \d\d\.\d\d\.\d\d\d\d um \d\d:\d\d:\d\d\)$)"))
                  .match(problems[0])
                  .hasMatch())
      << problems[0].toStdString();
  EXPECT_EQ(problems[1], QStringLiteral("Dateischreiber \"Rekorder\" (record.dat): 106 Werte verloren"));
  {
    // How the status box's tooltip reads.
    QLabel tip(problems.join(u'\n'));
    tip.adjustSize();
    SavePicture(tip.grab().toImage(), "filerec-status-tooltip");
  }
  EXPECT_EQ(r->FileLabel->palette().color(QPalette::WindowText), ToQColor(TPXFileRec::kAlertColor));
  r->ResetValue();
  EXPECT_FALSE(r->Failed());
  EXPECT_TRUE(r->RunProblems().isEmpty());
}

TEST_F(TPXFileRecTest, fileDeletedWhileRecordingIsShown) {
  TPXFileRec* r = addRecorder("#5");
  BuildDependencies();
  r->StreamStart();
  receive("#5F1;");
  RefreshInstruments();
  ASSERT_TRUE(r->WaitForWriter());
  ASSERT_EQ(::unlink(path("record.dat").c_str()), 0);
  receive("#5F2;");
  RefreshInstruments();
  ASSERT_TRUE(r->WaitForWriter());
  ASSERT_TRUE(r->Failed());
  EXPECT_NE(r->FailureText().find("Datei wurde gelöscht"), std::string::npos);
  r->StreamStop();

  // The next connection finds no file to append to: it makes a new one
  // rather than losing its values.
  r->StreamStart();
  receive("#5F3;");
  r->StreamStop();
  EXPECT_TRUE(r->Failed()) << "shown until the values are cleared";
  EXPECT_EQ(values(path("record.dat"), 1), std::vector<std::string>{"1 3"});
}

// Connecting again never destroys a recording: a file that exists is
// appended to, under a header of its own and numbered from 1 unless it is
// the file the last connection wrote.
TEST_F(TPXFileRecTest, switchingFileNamesAppendsAndNeverOverwrites) {
  TPXFileRec* r = addRecorder("#5");
  r->SetCsvFile(true);
  BuildDependencies();
  auto record = [&](const char* name, std::initializer_list<const char*> msgs) {
    r->SetFileName(name);
    r->StreamStart();
    for (const char* m : msgs) receive(m);
    r->StreamStop();
    EXPECT_FALSE(r->Failed()) << r->FailureText();
  };
  record("a.dat", {"#5F1;", "#5F2;"});
  record("b.dat", {"#5F3;"});
  record("a.dat", {"#5F4;"});
  record("a.dat", {"#5F5;"});

  const auto a = lines(path("a.dat"));
  ASSERT_EQ(a.size(), 8u);
  EXPECT_EQ(a[0], "sep=;");
  EXPECT_TRUE(isHeader(a[1]));
  EXPECT_EQ(a[2], "1;1;");
  EXPECT_EQ(a[3], "2;2;");
  EXPECT_TRUE(isHeader(a[4])) << "the first recording is kept";
  EXPECT_EQ(a[5], "1;4;") << "another file came between: numbered from 1";
  EXPECT_TRUE(isHeader(a[6]));
  EXPECT_EQ(a[7], "2;5;") << "the same file again: numbering runs on";
  const auto b = lines(path("b.dat"));
  ASSERT_EQ(b.size(), 3u);
  EXPECT_EQ(b[0], "sep=;") << "a missing file is made, with its csv hint";
  EXPECT_EQ(b[2], "1;3;");

  // A file that was there before this recorder wrote anything is appended to
  // as well, without a second csv hint.
  const std::string kOld = "sep=;\r\n--- 01.01.2024 00:00:00 ---\r\n1;9;\r\n";
  std::ofstream(path("c.dat"), std::ios::binary) << kOld;
  record("c.dat", {"#5F6;"});
  const std::string c = read(path("c.dat"));
  EXPECT_EQ(c.substr(0, kOld.size()), kOld);
  EXPECT_EQ(lines(path("c.dat")).back(), "1;6;");
  EXPECT_EQ(c.find("sep=;", 1), std::string::npos);
}

// The overwrite cases stay: the first connection after the project was
// opened (a new recorder) and after "Werte löschen" makes the file anew. After
// opening, a recording already in the file is kept beside it under a name
// with its modification time; "Werte löschen" asks for a clean start and
// cuts it. A recording that cannot be moved is not cut: the values go after it.
TEST_F(TPXFileRecTest, openedProjectKeepsTheEarlierRecordingAndResetOverwrites) {
  const std::string kOld = "alte Werte\r\n";
  const std::string longName(245, 'l');
  struct Case {
    const char* what;
    std::string name;
    bool reset;
    bool kept;
    bool appended;
  };
  const Case kCases[] = {
      {"opened project", "o.dat", false, true, false},
      {"Werte löschen", "o.dat", true, false, false},
      {"no room for the kept name", longName + ".dat", false, false, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    QDir(dir.path()).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(dir.path()));
    TPXFileRec* r = addRecorder("#5");
    r->SetFileName(c.name);
    BuildDependencies();
    if (c.reset) {
      r->StreamStart();
      receive("#5F1;");
      r->StreamStop();
      r->ResetValue();
    }
    std::ofstream(path(c.name), std::ios::binary) << kOld;
    const QDateTime mtime(QDate(2026, 12, 17), QTime(2, 46, 43));
    {
      QFile f(QString::fromStdString(path(c.name)));
      ASSERT_TRUE(f.open(QIODevice::ReadWrite));
      ASSERT_TRUE(f.setFileTime(mtime, QFileDevice::FileModificationTime));
    }
    r->StreamStart();
    receive("#5F2;");
    r->StreamStop();
    ASSERT_TRUE(r->WaitForWriter());
    const std::string kept = path("o.2026-12-17_02-46-43.dat");
    if (c.appended) {
      const std::string text = read(path(c.name));
      EXPECT_EQ(text.substr(0, kOld.size()), kOld);
      EXPECT_EQ(lines(path(c.name)).back(), "1 2");
      EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1);
      EXPECT_TRUE(r->RunProblems().join(u'\n').contains(
          QString::fromUtf8("frühere Aufzeichnung nicht umbenannt (Name zu lang), neue Werte angehängt")))
          << r->RunProblems().join(u'\n').toStdString();
      continue;
    }
    EXPECT_EQ(values(path(c.name), 1), std::vector<std::string>{"1 2"});
    EXPECT_EQ(QFile::exists(QString::fromStdString(kept)), c.kept);
    if (c.kept) {
      EXPECT_EQ(read(kept), kOld);
      EXPECT_EQ(r->KeptAs(), kept);
      EXPECT_TRUE(r->FileLabel->toolTip().contains(QString::fromStdString(kept)));
      EXPECT_TRUE(log.Has(kept));
    }
    EXPECT_TRUE(r->RunProblems().isEmpty());
    delete r;
  }
}

// A failed overwrite leaves the recorder without a file, so the next
// connection tries again to make it anew.
TEST_F(TPXFileRecTest, failedOverwriteIsTriedAgain) {
  TPXFileRec* r = addRecorder("#5");
  r->SetFileName(projectDir + "later/r.dat");
  r->StreamStart();
  r->StreamStop();
  ASSERT_TRUE(r->Failed());
  EXPECT_FALSE(r->FileCreated);
  ASSERT_TRUE(QDir(dir.path()).mkdir("later"));
  std::ofstream(projectDir + "later/r.dat", std::ios::binary) << "alt\r\n";
  BuildDependencies();
  r->StreamStart();
  receive("#5F7;");
  r->StreamStop();
  EXPECT_TRUE(r->FileCreated);
  EXPECT_EQ(values(projectDir + "later/r.dat", 1), std::vector<std::string>{"1 7"});
}

// A disk without room, freed during the connection: whether the blocks ran
// out while recording or no inode was left to make the file, the recorder
// records again once there is room, without a reconnect. The failure and the
// exact count of lost values stay shown, with the time the recording was
// taken up again; the next connection appends to the file.
TEST_F(TPXFileRecTest, aFullDiskIsRecordedOnAgainOnceItHasRoom) {
  struct Case {
    const char* what;
    const char* options;
    bool inodes;
  };
  const Case kCases[] = {{"blocks run out while recording", "size=256k", false},
                         {"no inode for the file", "size=256k,nr_inodes=8", true}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    TSmallTmpfs disk(c.options);
    if (!disk.Ok()) GTEST_SKIP() << disk.Why();
    const std::string name = disk.Path() + "/r.dat";
    TPXFileRec* r = addRecorder("#5");
    r->SetFileName(name);
    BuildDependencies();
    if (c.inodes) {
      ASSERT_TRUE(disk.FillInodes());
    }
    r->StreamStart();
    int sent = 0;
    auto send = [&](int n) {
      for (int i = 0; i < n; ++i) r->SetPendingValue(++sent);
      RefreshInstruments();
      return r->WaitForWriter();
    };
    ASSERT_TRUE(send(2));
    if (!c.inodes) {
      ASSERT_TRUE(disk.FillBlocks());
    }
    // More than the rest of the file's last page holds.
    ASSERT_TRUE(send(3000));
    ASSERT_TRUE(r->Failed());
    EXPECT_NE(r->FailureText().find("Datenträger voll"), std::string::npos);
    EXPECT_FALSE(r->Resumed());
    const uint64_t lost = r->UnwrittenValues();
    EXPECT_GE(lost, 2500u);
    EXPECT_EQ(r->FileCreated, !c.inodes) << "a file that could not be made is made anew next time";

    disk.Free();
    ASSERT_TRUE(send(4));
    EXPECT_TRUE(r->Resumed());
    EXPECT_TRUE(r->Failed()) << "the failure stays shown";
    EXPECT_TRUE(r->FileCreated) << "the file holds this connection's values now";
    EXPECT_EQ(r->UnwrittenValues(), lost);
    const QStringList problems = r->RunProblems();
    ASSERT_EQ(problems.size(), 2) << problems.join(u'\n').toStdString();
    const QString who = QStringLiteral("Dateischreiber \"Rekorder\" (") + QString::fromStdString(name) + u')';
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^") + QRegularExpression::escape(who) +
                                   QString::fromUtf8(R"(: Fehler: Datenträger voll \(am \d\d\.\d\d\.\d{4} um \d\d:\d\d:\d\d\), )"
                                                     R"(Aufzeichnung fortgesetzt am \d\d\.\d\d\.\d{4} um \d\d:\d\d:\d\d$)"))
                    .match(problems[0])
                    .hasMatch())
        << problems[0].toStdString();
    EXPECT_EQ(problems[1], who + QStringLiteral(": %1 Werte verloren").arg(lost));
    if (!c.inodes) {
      QLabel tip(problems.join(u'\n'));
      tip.resize(tip.sizeHint().expandedTo(QSize(tip.fontMetrics().horizontalAdvance(problems[0]) + 8, 0)));
      SavePicture(tip.grab().toImage(), "filerec-resumed-status");
    }
    EXPECT_TRUE(r->FileLabel->toolTip().contains(QStringLiteral("Aufzeichnung fortgesetzt am ")))
        << r->FileLabel->toolTip().toStdString();
    EXPECT_TRUE(log.Has("Aufzeichnung fortgesetzt"));
    r->StreamStop();

    r->StreamStart();
    receive("#5F7;");
    r->StreamStop();
    const std::vector<std::string> v = values(name, c.inodes ? 2 : 3);
    ASSERT_GE(v.size(), 5u);
    EXPECT_EQ(v.size() + lost, static_cast<std::size_t>(sent) + 1) << "the count of lost values is exact";
    EXPECT_EQ(v[v.size() - 5], std::to_string(sent - 3) + " " + std::to_string(sent - 3));
    EXPECT_EQ(v.back(), std::to_string(sent + 1) + " 7") << "the next connection appends and counts on";
    EXPECT_EQ(r->UnwrittenValues(), lost);
    if (!c.inodes) {
      r->ResetValue();
      EXPECT_FALSE(r->Resumed());
      EXPECT_TRUE(r->RunProblems().isEmpty());
    }
    delete r;
  }
}

// The writer wakes by itself when a buffer is half full: a receive thread
// decoding at full speed loses nothing although no refresh pass runs. The
// thread never runs further ahead of the file than one buffer holds, which
// only the writer's own waking can make room for.
TEST_F(TPXFileRecTest, writerKeepsUpWithAReceiveThreadWithoutRefreshPasses) {
  TPXFileRec* r = addRecorder("#5");
  BuildDependencies();
  r->StreamStart();
  ASSERT_TRUE(r->WaitForWriter());
  constexpr int64_t kMessages = 600000;
  const int64_t ahead = static_cast<int64_t>(r->Samples().Capacity());
  std::atomic<bool> stuck{false};
  std::thread receiver([&] {
    char msg[32];
    for (int64_t i = 1; i <= kMessages; ++i) {
      if (i - r->LinesWritten() > ahead) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (i - r->LinesWritten() > ahead) {
          if (std::chrono::steady_clock::now() > deadline) {
            stuck = true;
            return;
          }
          std::this_thread::yield();
        }
      }
      const int n = std::snprintf(msg, sizeof msg, "#5F%lld;", static_cast<long long>(i));
      path_.Receive(std::string_view(msg, static_cast<std::size_t>(n)));
    }
  });
  receiver.join();
  ASSERT_FALSE(stuck) << "the writer did not wake by itself";
  r->StreamStop();
  EXPECT_EQ(r->LostValues(), 0u);
  const auto v = values(path("record.dat"), 1);
  ASSERT_EQ(v.size(), static_cast<std::size_t>(kMessages));
  for (int64_t i = 1; i <= kMessages; i += 9973) {
    const std::string want = std::to_string(i) + " " + std::to_string(i);
    ASSERT_EQ(v[static_cast<std::size_t>(i - 1)], want);
  }
  EXPECT_EQ(v.back(), std::to_string(kMessages) + " " + std::to_string(kMessages));
}

// Where the face is hidden, the recorder names its problems for the status
// box, and says when they changed.
TEST_F(TPXFileRecTest, problemsAreNamedForTheStatusBox) {
  int changes = 0;
  SetFileRecProblemHook([&] { ++changes; });
  TPXFileRec* r = addRecorder("#5");
  r->SetDenom("Messung");
  r->SetFileName("/dev/full");
  BuildDependencies();
  r->StreamStart();
  receive("#5F1;");
  RefreshInstruments();
  r->StreamStop();
  ASSERT_TRUE(r->Failed());
  const QStringList problems = r->RunProblems();
  ASSERT_EQ(problems.size(), 2) << problems.join(u'\n').toStdString();
  EXPECT_TRUE(problems[0].startsWith(
      QString::fromUtf8("Dateischreiber \"Messung\" (/dev/full): Fehler: Datenträger voll (am ")))
      << problems[0].toStdString();
  EXPECT_EQ(problems[1], QString::fromUtf8("Dateischreiber \"Messung\" (/dev/full): 1 Wert verloren"));
  EXPECT_GE(changes, 1);
  EXPECT_TRUE(log.Has("Datenträger voll"));
  const int before = changes;
  r->ResetValue();
  EXPECT_TRUE(r->RunProblems().isEmpty());
  EXPECT_GT(changes, before) << "a cleared problem is news too";
  SetFileRecProblemHook({});
}

// A failure stays, named with the file it happened with, until the values
// are cleared.
TEST_F(TPXFileRecTest, aNewNameKeepsTheFailureOfTheOldUntilTheValuesAreCleared) {
  TPXFileRec* r = addRecorder("#5");
  r->SetFileName(projectDir + "missing/r.dat");
  r->StreamStart();
  r->StreamStop();
  ASSERT_TRUE(r->Failed());
  r->SetFileName("r.dat");
  EXPECT_TRUE(r->Failed());
  ASSERT_EQ(r->RunProblems().size(), 1);
  EXPECT_TRUE(r->RunProblems()[0].contains(QString::fromStdString("(" + projectDir + "missing/r.dat): Fehler: ")));
  r->ResetValue();
  EXPECT_FALSE(r->Failed());
  EXPECT_EQ(r->FileLabel->text(), "r.dat");
  EXPECT_EQ(r->Frame->PenColor(), 0xC0C0C0u);
}

TEST_F(TPXFileRecTest, captionShowsNameAndFormulaWhenAsked) {
  struct Case {
    const char* denom;
    const char* source;
    bool showDenom, showSource;
    const char* want;
  };
  constexpr Case kCases[] = {
      {"Rec", "#5+1", true, true, "Rec=#5+1"}, {"Rec", "#5+1", true, false, "Rec"},
      {"Rec", "#5+1", false, true, "=#5+1"},   {"", "#5+1", true, true, "=#5+1"},
      {"Rec", "", true, true, "Rec"},          {"Rec", "#5", false, false, ""},
  };
  TPXFileRec* r = addRecorder("");
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.want);
    r->SetDenom(c.denom);
    r->SetSource(c.source);
    r->SetShowDenom(c.showDenom);
    r->SetShowSource(c.showSource);
    EXPECT_EQ(r->NameLabel->text(), c.want);
  }
}

TEST_F(TPXFileRecTest, longFileNameShowsItsEnd) {
  TPXFileRec* r = addRecorder("#5");
  EXPECT_TRUE(r->FileLabel->alignment() & Qt::AlignLeft);
  r->SetFileName("/home/user/messungen/2024/dezember/versuch_17.dat");
  EXPECT_TRUE(r->FileLabel->alignment() & Qt::AlignRight);
  SavePicture(r->grab().toImage(), "filerec-long-name");
  r->SetWidth(600);
  EXPECT_TRUE(r->FileLabel->alignment() & Qt::AlignLeft) << "wide enough again";
  r->SetFileName(std::string(5000, 'x'));
  EXPECT_EQ(r->FileName.size(), TPXFileRec::kMaxFileName);
}

TEST_F(TPXFileRecTest, connectionHeaderUsesTheLocale) {
  const QDateTime when(QDate(2024, 12, 14), QTime(9, 31, 5));
  EXPECT_EQ(FileRecHeader(when, QLocale(QLocale::German, QLocale::Germany)), "--- 14.12.2024 09:31:05 ---");
  const QString us = FileRecHeader(when, QLocale(QLocale::English, QLocale::UnitedStates));
  EXPECT_TRUE(us.startsWith("--- 12/14/2024 9:31:05")) << us.toStdString();
  EXPECT_TRUE(us.endsWith(" ---"));
}

// Edit mode shows the face; run mode hides it.
TEST_F(TPXFileRecTest, faceInEditAndRunMode) {
  TPXFileRec* r = addRecorder("#5+1");
  r->SetLeft(10);
  r->SetTop(10);
  sheet->resize(130, 70);
  QPalette pal = sheet->palette();
  pal.setColor(QPalette::Window, QColor(0xEC, 0xEA, 0xD2));
  sheet->setPalette(pal);
  sheet->setAutoFillBackground(true);
  ShowEditOnly(true);
  QApplication::processEvents();
  const QImage edit = sheet->grab().toImage();
  SavePicture(edit, "filerec-edit");
  EXPECT_EQ(edit.pixelColor(105, 47), QColor(0xC0, 0xC0, 0xC0)) << "the frame";
  ShowEditOnly(false);
  QApplication::processEvents();
  const QImage run = sheet->grab().toImage();
  SavePicture(run, "filerec-run");
  EXPECT_EQ(run.pixelColor(105, 47), QColor(0xEC, 0xEA, 0xD2)) << "nothing of it in run mode";
}

// ---------------------------------------------------------------------------

void changeEverything(TPXFileRec* r) {
  r->SetDenom("Messung");
  r->SetSource("#7*2");
  r->SetShowDenom(false);
  r->SetShowSource(false);
  r->SetLeft(40);
  r->SetTop(30);
  r->SetWidth(160);
  r->SetHeight(44);
  r->SetFileName("/tmp/werte.csv");
  r->SetOrdinal(false);
  r->SetTimestamp(true);
  r->SetCsvFile(true);
}

constexpr std::string_view kChangedSection =
    "PXFILEREC\r\n"
    "denom \"Messung\"\r\n"
    "source \"#7*2\"\r\n"
    "showDenom false\r\n"
    "showSource false\r\n"
    "position x=40 y=30\r\n"
    "size x=160 y=44\r\n"
    "file \"/tmp/werte.csv\"\r\n"
    "ordinal false\r\n"
    "timestamp true\r\n"
    "csvfile true\r\n";

TEST_F(TPXFileRecTest, newRecorderSavesItsDefaults) {
  addRecorder("");
  EXPECT_EQ(save(),
            "PXFILEREC\r\n"
            "denom \"Rekorder\"\r\n"
            "source \"\"\r\n"
            "showDenom true\r\n"
            "showSource true\r\n"
            "position x=0 y=0\r\n"
            "size x=100 y=40\r\n"
            "file \"record.dat\"\r\n"
            "ordinal true\r\n"
            "timestamp false\r\n"
            "csvfile false\r\n");
}

TEST_F(TPXFileRecTest, sectionSavesAndLoadsEverySetting) {
  TPXFileRec* r = addRecorder("");
  changeEverything(r);
  EXPECT_EQ(save(), kChangedSection);
  delete r;
  loader.LoadFromBytes(kChangedSection);
  ASSERT_EQ(ElementList().size(), 1u);
  auto* loaded = dynamic_cast<TPXFileRec*>(ElementList()[0]);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->geometry(), QRect(40, 30, 160, 44));
  EXPECT_EQ(loaded->NameLabel->text(), "");
  EXPECT_EQ(loaded->FileLabel->text(), "/tmp/werte.csv");
  EXPECT_FALSE(loaded->FileCreated) << "a loaded project overwrites its files";
  EXPECT_EQ(save(), kChangedSection);
}

TEST_F(TPXFileRecTest, duplicateCopiesEverySettingButNoFileState) {
  TPXFileRec* r = addRecorder("");
  changeEverything(r);
  r->FileCreated = true;
  auto* copy = dynamic_cast<TPXFileRec*>(r->Duplicate());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(ElementList().back(), copy);
  EXPECT_EQ(copy->parentWidget(), sheet.get());
  EXPECT_EQ(copy->pos(), QPoint(0, 0));
  EXPECT_EQ(copy->size(), QSize(160, 44));
  EXPECT_EQ(copy->Denom, "Messung");
  EXPECT_EQ(copy->Source, "#7*2");
  EXPECT_EQ(copy->FileName, "/tmp/werte.csv");
  EXPECT_FALSE(copy->ShowDenom || copy->ShowSource || copy->Ordinal);
  EXPECT_TRUE(copy->Timestamp && copy->CsvFile);
  EXPECT_FALSE(copy->FileCreated);
}

}  // namespace

namespace {

// A named pipe with a reader that never reads: the way a hung network share
// looks to a writer. The recorder's writes block once the pipe is full.
class TStuckPipe {
 public:
  explicit TStuckPipe(const std::string& name) : Name(name) {
    EXPECT_EQ(::mkfifo(name.c_str(), 0600), 0);
    Reader = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    EXPECT_GE(Reader, 0);
  }
  ~TStuckPipe() {
    if (Reader >= 0) ::close(Reader);
  }
  // Reads whatever is there, until done() or the time is up.
  template <class Done>
  bool DrainUntil(Done done) {
    char buf[65536];
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      while (::read(Reader, buf, sizeof buf) > 0) {
      }
      QCoreApplication::processEvents();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }
  std::string Name;
  int Reader = -1;
};

int64_t msSince(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t).count();
}

// Enough values to fill a pipe many times over; after a while the writer
// surely hangs in the system, but has not hung long enough to be known as
// hanging, so the next end of a connection or of the recorder waits for it.
void fillUntilBlocked(TPXFileRec* r) {
  for (int i = 0; i < 60000; ++i) r->SetPendingValue(1000000 + i);
  r->UpdateDisplay();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_FALSE(r->WriterStuck());
}

}  // namespace

// A target that stops taking data holds up neither "Trennen" nor the end of
// the recorder (deleting it, "Neu", "Öffnen", closing the window) for more
// than about a second. The writer left behind keeps its file and buffer,
// is named in the status lines while it hangs, and goes from them when the
// target takes data again.
TEST_F(TPXFileRecTest, aTargetThatTakesNothingHoldsNothingUp) {
  ASSERT_TRUE(FileRecOrphanProblems().isEmpty());
  int changes = 0;
  SetFileRecProblemHook([&] { ++changes; });
  struct Case {
    const char* what;
    bool disconnectFirst;
  };
  constexpr Case kCases[] = {{"Trennen, then deleted", true}, {"deleted while connected", false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    TStuckPipe pipe(path(std::string("fifo-") + (c.disconnectFirst ? "a" : "b")));
    TPXFileRec* r = addRecorder("#5");
    r->SetDenom("Netz");
    r->SetFileName(pipe.Name);
    BuildDependencies();
    r->StreamStart();
    fillUntilBlocked(r);
    ASSERT_FALSE(HasFailure());
    const QString who = QString::fromStdString("Dateischreiber \"Netz\" (" + pipe.Name + "): schreibt noch");
    if (c.disconnectFirst) {
      const auto t = std::chrono::steady_clock::now();
      r->StreamStop();
      EXPECT_LE(msSince(t), 1500) << "Trennen";
      EXPECT_GE(msSince(t), 900) << "it did wait for the disk";
      EXPECT_TRUE(r->RunProblems().join(u'\n').contains(who)) << r->RunProblems().join(u'\n').toStdString();
    }
    const int before = changes;
    const auto t = std::chrono::steady_clock::now();
    delete r;
    EXPECT_LE(msSince(t), c.disconnectFirst ? 300 : 1500) << "the recorder's end";
    const QStringList orphans = FileRecOrphanProblems();
    ASSERT_EQ(orphans.size(), 1);
    EXPECT_TRUE(orphans[0].startsWith(who)) << orphans[0].toStdString();
    EXPECT_TRUE(orphans[0].contains(QStringLiteral("Rekorder schon entfernt")));
    ASSERT_TRUE(pipe.DrainUntil([] { return FileRecOrphanProblems().isEmpty(); }))
        << "the writer ends by itself once the target takes data";
    EXPECT_GT(changes, before) << "the status box hears of the writer coming and going";
  }
  SetFileRecProblemHook({});
}

// A writer left hanging does not keep the process alive: the program ends
// (exit handlers included) while the writer still sits in the system.
TEST_F(TPXFileRecTest, aHangingWriterDoesNotKeepTheProcessAlive) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        TStuckPipe pipe(path("fifo-exit"));
        TPXFileRec* r = addRecorder("#5");
        r->SetFileName(pipe.Name);
        r->StreamStart();
        fillUntilBlocked(r);
        r->StreamStop();
        delete r;
        if (FileRecOrphanProblems().size() != 1) std::exit(3);
        std::exit(7);
      },
      ::testing::ExitedWithCode(7), "");
}

// A reader that goes away (a program reading the pipe ends) is a failure of
// the recorder with its reason, not the end of the program.
TEST_F(TPXFileRecTest, aReaderThatGoesAwayIsAFailureNotTheEnd) {
  TStuckPipe pipe(path("fifo-gone"));
  TPXFileRec* r = addRecorder("#5");
  r->SetFileName(pipe.Name);
  BuildDependencies();
  r->StreamStart();
  ASSERT_TRUE(r->WaitForWriter());
  ::close(pipe.Reader);
  pipe.Reader = -1;
  receive("#5F1;");
  RefreshInstruments();
  ASSERT_TRUE(r->WaitForWriter());
  ASSERT_TRUE(r->Failed());
  EXPECT_NE(r->FailureText().find("Empfänger hat die Verbindung geschlossen"), std::string::npos)
      << r->FailureText();
  r->StreamStop();
  EXPECT_EQ(r->UnwrittenValues(), 1u);
}
