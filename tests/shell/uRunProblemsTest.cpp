#include "../ports/PortTestUtil.h"
#include "editing/uRunSheet.h"
#include "instruments/uPXFileRec.h"
#include "ports/uPorts.h"
#include "ports/uUDPPort.h"
#include "project/uFileHandling.h"
#include "protocol/uConvert.h"
#include "protocol/uDiagLog.h"
#include "shell/uAppContext.h"
#include "shell/uInit.h"
#include "shell/uMain.h"
#include "shell/uTabBar.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <memory>
#include <string>
#include <vector>

namespace {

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

// In run mode the recorder's face is hidden: what goes wrong with its file
// must reach the status box, whose tooltip names the recorder and the reason.
class TRunProblemsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DiagLog::SetSink(&log);
    ctx = std::make_unique<TAppContext>();
    ctx->MainForm = std::make_unique<TMainForm>(*ctx);
    Init(*ctx, 0);
    ctx->FileHandling->RunDialog = [](QWidget*, const TFileDialogSettings&, QString&) { return false; };
    ctx->FileHandling->ShowMessage = [](QWidget*, const QString&) {};
    ctx->FileHandling->AskSaveChanges = [](QWidget*, const QString&) { return TSaveChangesAnswer::Discard; };
    form = ctx->MainForm.get();
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    SetDecimalSeparator(',');
    TPXPort::DeleteAllPorts();  // the start-up port names a device this machine lacks
  }
  void TearDown() override {
    ctx.reset();
    DiagLog::SetSink(nullptr);
    SetDecimalSeparator('.');
  }
  void clickTab(int i) { QTest::mouseClick(form->TabBar->Tabs[i], Qt::LeftButton, {}, QPoint(30, 12)); }
  QString tip() const { return form->StatusLabel->toolTip(); }

  TLogLines log;
  std::unique_ptr<TAppContext> ctx;
  TMainForm* form = nullptr;
};

TEST_F(TRunProblemsTest, fullDiskReachesTheStatusTooltipAndTheLog) {
  QTest::mouseClick(form->ButtonAddFileRec, Qt::LeftButton);
  auto* rec = dynamic_cast<TPXFileRec*>(ElementList().back());
  ASSERT_NE(rec, nullptr);
  rec->SetSource("#5");
  rec->SetFileName("/dev/full");
  clickTab(0);
  QTest::mouseClick(form->ButtonConnect, Qt::LeftButton);
  ASSERT_EQ(form->StatusLabel->text(), QStringLiteral("Verbunden"));
  EXPECT_FALSE(rec->isVisible());
  const QString line = QString::fromUtf8("Dateischreiber \"Rekorder\" (/dev/full): Fehler: Datenträger voll");
  EXPECT_TRUE(WaitFor([&] { return tip().contains(line); })) << tip().toStdString();
  EXPECT_TRUE(log.Has("/dev/full")) << "the log names the file";
  EXPECT_TRUE(log.Has("Datenträger voll")) << "and the reason";
  EXPECT_EQ(form->StatusLabel->palette().color(QPalette::WindowText), QColor(0xC8, 0x00, 0x00));
  EXPECT_EQ(form->StatusLabel->text(), QStringLiteral("Verbunden")) << "the state itself is the port's";
  form->ConnectStatus3->grab().save(QStringLiteral("/tmp/pultora-run-problems.png"));

  QTest::mouseClick(form->ButtonDisconnect, Qt::LeftButton);
  EXPECT_EQ(form->StatusLabel->text(), QStringLiteral("Getrennt"));
  EXPECT_TRUE(tip().contains(line)) << "kept after the connection: " << tip().toStdString();
  EXPECT_EQ(tip().count(line), 1) << "once, not once per pass";

  // A file that works keeps it through the next connection: a failure of an
  // unattended run must not vanish when the recording goes on.
  rec->SetFileName("/dev/null");
  QTest::mouseClick(form->ButtonConnect, Qt::LeftButton);
  QTest::qWait(500);
  EXPECT_TRUE(tip().contains(line)) << tip().toStdString();
  QTest::mouseClick(form->ButtonDisconnect, Qt::LeftButton);
  // "Werte löschen" clears it.
  QTest::mouseClick(form->ButtonValReset, Qt::LeftButton);
  EXPECT_FALSE(tip().contains(QStringLiteral("Dateischreiber"))) << tip().toStdString();
  EXPECT_EQ(form->StatusLabel->palette().color(QPalette::WindowText), QColor(Qt::black));

  // And a failure after that turns it red again.
  rec->SetFileName("/dev/full");
  QTest::mouseClick(form->ButtonConnect, Qt::LeftButton);
  EXPECT_TRUE(WaitFor([&] { return tip().contains(line); })) << tip().toStdString();
  EXPECT_EQ(form->StatusLabel->palette().color(QPalette::WindowText), QColor(0xC8, 0x00, 0x00));
  QTest::mouseClick(form->ButtonDisconnect, Qt::LeftButton);
}

// A port's reason and a recorder's problem share the tooltip: the port's
// line first, each once.
TEST_F(TRunProblemsTest, portReasonAndRecorderProblemShareTheTooltip) {
  QTest::mouseClick(form->ButtonAddFileRec, Qt::LeftButton);
  auto* rec = dynamic_cast<TPXFileRec*>(ElementList().back());
  ASSERT_NE(rec, nullptr);
  rec->SetSource("#5");
  rec->SetFileName("/dev/full");
  clickTab(0);
  QTest::mouseClick(form->ButtonConnect, Qt::LeftButton);
  const QString recLine = QString::fromUtf8("Dateischreiber \"Rekorder\" (/dev/full): Fehler: Datenträger voll");
  ASSERT_TRUE(WaitFor([&] { return tip().contains(recLine); })) << tip().toStdString();
  QTest::mouseClick(form->ButtonDisconnect, Qt::LeftButton);

  // A port without its own port number cannot connect.
  QTest::mouseClick(form->BitBtnUDP, Qt::LeftButton);
  auto* port = TPXPort::PortList().back();
  static_cast<TUDPPort*>(port)->Ip = "127.0.0.1";
  static_cast<TUDPPort*>(port)->Port = "";
  clickTab(0);
  QTest::mouseClick(form->ButtonConnect, Qt::LeftButton);
  EXPECT_EQ(form->StatusLabel->text(), QStringLiteral("Getrennt"));
  const QStringList lines = tip().split(u'\n');
  ASSERT_EQ(lines.size(), 2) << tip().toStdString();
  EXPECT_TRUE(lines[0].contains(QStringLiteral("Kein eigener Port angegeben"))) << tip().toStdString();
  EXPECT_TRUE(lines[1].startsWith(recLine + QStringLiteral(" (am "))) << lines[1].toStdString();
}

// A recorder whose target takes nothing (a hung network share; here a pipe
// nobody reads) holds up "Trennen", "Neu" and closing the window for about a
// second at most. The writer left behind is named in the status tooltip and
// goes from it once the target takes data again.
TEST_F(TRunProblemsTest, aHangingTargetHoldsUpNeitherTrennenNorNeuNorClosing) {
  QTemporaryDir dir;
  const std::string fifo = dir.path().toStdString() + "/fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  auto msSince = [](std::chrono::steady_clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t).count();
  };
  auto addRecorder = [&] {
    QTest::mouseClick(form->ButtonAddFileRec, Qt::LeftButton);
    auto* rec = dynamic_cast<TPXFileRec*>(ElementList().back());
    rec->SetSource("#5");
    rec->SetFileName(fifo);
    return rec;
  };
  TPXFileRec* rec = addRecorder();
  ASSERT_NE(rec, nullptr);
  clickTab(0);
  QTest::mouseClick(form->ButtonConnect, Qt::LeftButton);
  ASSERT_EQ(form->StatusLabel->text(), QStringLiteral("Verbunden"));
  // Many times what the pipe holds.
  for (int i = 0; i < 60000; ++i) rec->SetPendingValue(1000000 + i);
  ctx->RefreshPass();
  QTest::qWait(300);

  auto t = std::chrono::steady_clock::now();
  QTest::mouseClick(form->ButtonDisconnect, Qt::LeftButton);
  EXPECT_LE(msSince(t), 1500) << "Trennen";
  EXPECT_EQ(form->StatusLabel->text(), QStringLiteral("Getrennt"));
  const QString hanging = QString::fromStdString("Dateischreiber \"Rekorder\" (" + fifo + "): schreibt noch");
  EXPECT_TRUE(WaitFor([&] { return tip().contains(hanging); })) << tip().toStdString();

  t = std::chrono::steady_clock::now();
  ctx->FileHandling->New();
  EXPECT_LE(msSince(t), 500) << "Neu, with the writer known to hang";
  EXPECT_TRUE(ElementList().empty());
  EXPECT_TRUE(WaitFor([&] { return tip().contains(hanging) && tip().contains("Rekorder schon entfernt"); }))
      << tip().toStdString();

  // A second recorder on the full pipe hangs on its first line; the window
  // closes while it is connected.
  clickTab(1);
  addRecorder();
  clickTab(0);
  QTest::mouseClick(form->ButtonConnect, Qt::LeftButton);
  ASSERT_EQ(form->StatusLabel->text(), QStringLiteral("Verbunden"));
  t = std::chrono::steady_clock::now();
  ctx.reset();
  EXPECT_LE(msSince(t), 1500) << "closing the window";
  EXPECT_EQ(FileRecOrphanProblems().size(), 2);

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  char buf[65536];
  while (!FileRecOrphanProblems().isEmpty() && std::chrono::steady_clock::now() < deadline) {
    while (::read(reader, buf, sizeof buf) > 0) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(FileRecOrphanProblems().isEmpty()) << "the writers end once the target takes data";
  ::close(reader);
}

}  // namespace
