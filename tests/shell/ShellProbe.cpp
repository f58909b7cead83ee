// Not a test: starts the program as main does, reports the time to the first
// painted main window and saves pictures of its modes for a look by eye.
//   shell_probe [output-dir [start-up pause in ms]]   (default /tmp, 500)
#include "editing/uRunSheet.h"
#include "shell/uAbout.h"
#include "shell/uAppContext.h"
#include "shell/uConsoleSheet.h"
#include "shell/uInit.h"
#include "shell/uMain.h"
#include "shell/uTabBar.h"
#include "shell/uTermSheet.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>

#include <cstdio>
#include <mutex>
#include <thread>

namespace {

class TFirstPaint : public QObject {
 public:
  // Keeps a reference to the clock, which must outlive the filter.
  explicit TFirstPaint(const QElapsedTimer& clock) : m_clock(clock) {}
  qint64 Ms = -1;

 protected:
  // Records only the first paint event's time and returns false, so the window still paints.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint && Ms < 0) Ms = m_clock.elapsed();
    return false;
  }

 private:
  const QElapsedTimer& m_clock;
};

// Some traffic for the terminal and console pictures, as a device on the
// terminal port would send it.
void FillViews(TAppContext& context) {
  TMainForm& form = *context.MainForm;
  form.CheckBox1->setChecked(true);
  form.CheckBox2->setChecked(true);
  // Runs on its own thread like a receiver, taking DecodeLock around Decoder; it is joined before
  // ShowReceived, so the views are filled once all 430 messages are in.
  std::thread receiver([&context] {
    for (int i = 0; i < 430; ++i) {
      char message[64];
      // Every third message is a console line on channel 0 with a literal backslash-n inside; the
      // rest are numbers for channels 5 to 8, so i = 10 gives "#7F10,3;".
      const int n = i % 3 == 0 ? std::snprintf(message, sizeof message, "#0SZeile %d: Temperatur 21,%d\\n;", i, i % 10)
                               : std::snprintf(message, sizeof message, "#%dF%d,%d;", 5 + i % 4, i, i % 7);
      const std::string_view text(message, static_cast<std::size_t>(n));
      // Each byte reaches the terminal view before the message is decoded, and the quoted command
      // with its flag follows.
      for (char c : text) context.Term->AddChar(c);
      bool forwarded = false;
      {
        std::scoped_lock lock(context.Terminal.DecodeLock);
        context.Terminal.Decoder(text, forwarded);
      }
      char quoted[80];
      // The message between single quotes, its length n taken from the first snprintf.
      const int q = std::snprintf(quoted, sizeof quoted, "'%.*s'", n, message);
      context.Term->AddCommand(std::string_view(quoted, static_cast<std::size_t>(q)), forwarded);
    }
  });
  receiver.join();
  context.ShowReceived();
}

}  // namespace

int main(int argc, char* argv[]) {
  QElapsedTimer clock;
  // Started before the application object, so its construction counts in the first figure.
  clock.start();
  QApplication app(argc, argv);
  const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/tmp");
  // A pause that is not a number reads as 0 ms.
  const int waitMs = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : kInitWaitMs;
  QApplication::setApplicationName(QStringLiteral("Pultora"));

  TAppContext context;
  context.MainForm = std::make_unique<TMainForm>(context);
  TFirstPaint firstPaint(clock);
  // Installed before Init and show, so the first paint cannot be missed.
  context.MainForm->installEventFilter(&firstPaint);
  const qint64 beforeInit = clock.elapsed();
  Init(context, waitMs);
  const qint64 afterInit = clock.elapsed();
  context.FormAbout = std::make_unique<TFormAbout>();
  context.MainForm->show();
  // Without a paint within 5 s, Ms stays -1 and is printed as such.
  if (!QTest::qWaitFor([&] { return firstPaint.Ms >= 0; }, 5000)) std::printf("no paint within 5 s\n");
  std::printf("application object and main window: %lld ms\n", static_cast<long long>(beforeInit));
  std::printf("Init (with its %d ms pause): %lld ms\n", waitMs,
              static_cast<long long>(afterInit - beforeInit));
  std::printf("first paint of the main window: %lld ms after start\n", static_cast<long long>(firstPaint.Ms));

  TMainForm& form = *context.MainForm;
  QTest::qWait(50);
  form.grab().save(dir + QStringLiteral("/pultora-edit.png"));
  // Each picture follows a tab selection and, where the view must repaint, a short wait; the file
  // name tells the mode.
  form.TabBar->Select(0);
  form.EditSimulateRecv->setText(QStringLiteral("#5F12,3;"));
  form.BitBtnRecvSimuClick();
  form.BitBtnSendSimuClick();
  QTest::qWait(40);
  form.grab().save(dir + QStringLiteral("/pultora-run.png"));
  // The small controls, three times enlarged.
  form.grab(QRect(0, 0, 420, 40)).scaled(1260, 120).save(dir + QStringLiteral("/pultora-toolbar-x3.png"));
  // Like the toolbar crop, scaled by 3 each way: 200 × 90 becomes 600 × 270.
  form.grab(QRect(220, 30, 200, 90)).scaled(600, 270).save(dir + QStringLiteral("/pultora-manual-x3.png"));
  // Compile state is on for one picture only and off again before the views are filled.
  form.CheckBoxCompileState->setChecked(true);
  form.grab().save(dir + QStringLiteral("/pultora-run-compile.png"));
  form.CheckBoxCompileState->setChecked(false);
  // Filled after the run pictures, so those show no received traffic.
  FillViews(context);
  form.TabBar->Select(2);
  QTest::qWait(20);
  form.grab().save(dir + QStringLiteral("/pultora-console.png"));
  form.TabBar->Select(3);
  QTest::qWait(20);
  form.grab().save(dir + QStringLiteral("/pultora-term.png"));
  form.TabBar->Select(4);
  form.grab().save(dir + QStringLiteral("/pultora-interface.png"));
  context.FormAbout->show();
  QTest::qWait(20);
  context.FormAbout->grab().save(dir + QStringLiteral("/pultora-about.png"));
  return 0;
}
