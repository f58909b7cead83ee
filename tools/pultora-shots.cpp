// pultora-shots: makes the demo project and takes the README's screenshots.
//   pultora-shots --make-demo FILE   writes the demo dashboard with its UDP port
//   pultora-shots OUTDIR PROJECT     starts the program as main does, opens the
//                                    project, connects, lets live data arrive
//                                    and saves a picture of the screen for
//                                    each mode (run under an X server, with
//                                    the device simulator sending); the
//                                    user's own settings are left alone
//   pultora-shots OUTDIR PROJECT en  the same in English, each picture named
//                                    with "-en" before its ending
#include "editing/uEditMode.h"
#include "editing/uRunSheet.h"
#include "instruments/uChartView.h"
#include "instruments/uPXAnalogDisp.h"
#include "instruments/uPXButton.h"
#include "instruments/uPXControls.h"
#include "instruments/uPXFileRec.h"
#include "instruments/uPXMultiTimeChart.h"
#include "instruments/uPXNumericDisp.h"
#include "instruments/uPXRemoteLabel.h"
#include "instruments/uPXStringSend.h"
#include "instruments/uPXTimeChart.h"
#include "instruments/uPXled.h"
#include "ports/uPorts.h"
#include "ports/uInterfaceSheet.h"
#include "ports/uTCPPort.h"
#include "ports/uUDPPort.h"
#include "project/uFileHandling.h"
#include "shell/uAbout.h"
#include "shell/uAppContext.h"
#include "shell/uInit.h"
#include "shell/uLanguage.h"
#include "shell/uMain.h"
#include "shell/uTabBar.h"

#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QHelpEvent>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>

#include <cstdio>
#include <tuple>

namespace {

TPXElement* Place(TPXElement* e, int left, int top, int width, int height, const char* source, const char* name) {
  e->SetLeft(left);
  e->SetTop(top);
  e->SetWidth(width);
  e->SetHeight(height);
  e->SetSource(source);
  e->SetDenom(name);
  e->show();
  return e;
}

// Every instrument kind, each on a channel the simulator sends by default.
int MakeDemo(TAppContext& context, const QString& file) {
  context.FileHandling->New();
  auto* port = new TUDPPort();
  port->Ip = "127.0.0.1";
  port->Port = "15005";
  port->ClientIp = "127.0.0.1";
  port->ClientPort = "15006";

  QWidget* area = context.MainForm->RunSheet->SheetArea();
  auto* gauge = static_cast<TPXAnalogDisp*>(Place(CreateAnalogDisp(area), 10, 10, 240, 90, "#5", "Welle"));
  gauge->SetMinScale(-100);
  gauge->SetMaxScale(100);
  gauge->SetSpacing(4);
  gauge->SetSubspacing(5);
  gauge->SetScaleLabeling(true);
  gauge->SetDecimal(0);
  // Wide enough for a name, a sign and two decimals.
  static_cast<TPXNumericDisp*>(Place(CreateNumericDisp(area), 10, 110, 240, 55, "#5", "Welle"))->SetShowName(true);
  static_cast<TPXNumericDisp*>(Place(CreateNumericDisp(area), 10, 175, 115, 55, "#4", "Nr"))->SetShowName(true);
  static_cast<TPXled*>(Place(CreateLed(area), 135, 175, 115, 55, "#6", "Takt"))->SetShowDenom(true);
  Place(CreateRemoteLabel(area), 10, 240, 115, 70, "#7", "Zustand");
  static_cast<TPXButton*>(Place(CreateButton(area), 135, 240, 115, 70, "#13", "Taster"))->SetShowDenom(true);
  auto* sender = static_cast<TPXStringSend*>(Place(CreateStringSend(area), 600, 80, 150, 50, "#9", "Text"));
  sender->SetEditText("Hallo");
  auto* chart = static_cast<TPXTimeChart*>(Place(CreateTimeChart(area), 260, 10, 330, 150, "#1", "Sinus"));
  chart->SetScaleYMin(-100);
  chart->SetScaleYMax(100);
  chart->SetDutyCycle(0.1);
  chart->SetShowName(true);
  auto* multi = static_cast<TPXMultiTimeChart*>(Place(CreateMultiTimeChart(area), 260, 165, 330, 150, "#1",
                                                      "Vier Kanäle"));
  multi->SetSource2("#2");
  multi->SetSource3("#3*10");
  multi->SetSource4("#5/2");
  multi->SetScaleYMin(-100);
  multi->SetScaleYMax(100);
  multi->SetDutyCycle(0.1);
  multi->SetShowName(true);
  auto* recorder = static_cast<TPXFileRec*>(Place(CreateFileRec(area), 600, 10, 150, 60, "#2", "Rampe"));
  recorder->SetFileName("demo-werte.csv");
  recorder->SetCsvFile(true);
  recorder->SetTimestamp(true);

  QString chosen = file;
  context.FileHandling->RunDialog = [&chosen](QWidget*, const TFileDialogSettings&, QString& name) {
    name = chosen;
    return true;
  };
  // Making the demo again replaces the one there.
  context.FileHandling->AskReplace = [](QWidget*, const QString&) { return true; };
  context.FileHandling->SaveAs();
  std::printf("demo written to %s\n", file.toLocal8Bit().constData());
  return 0;
}

// Tool tips and menus are windows of their own, so the screen is grabbed,
// not the form; `area` (screen coordinates) cuts a part out of it.
QString g_nameSuffix;

void Shot(const QString& dir, const char* name, const QRect& area = QRect()) {
  QTest::qWait(300);
  QScreen* screen = QGuiApplication::primaryScreen();
  const QPixmap shot = area.isNull() ? screen->grabWindow(0)
                                     : screen->grabWindow(0, area.x(), area.y(), area.width(), area.height());
  QString file = QLatin1String(name);
  file.insert(file.lastIndexOf(QLatin1Char('.')), g_nameSuffix);
  shot.save(dir + QLatin1Char('/') + file);
}

template <typename T>
T* FirstOf() {
  for (TPXElement* e : ElementList())
    if (auto* found = dynamic_cast<T*>(e)) return found;
  return nullptr;
}

// The read-out over the four-curve chart, a little after its first samples,
// as hovering there would show it.
void ReadOutShot(const QString& dir) {
  auto* multi = FirstOf<TPXMultiTimeChart>();
  if (multi == nullptr) return;
  TChartView* chart = multi->Chart;
  const QRect plot = chart->PlotRect();
  const QPoint at(plot.left() + plot.width() * 3 / 20, plot.center().y());
  QTest::mouseMove(chart, at);
  QHelpEvent hover(QEvent::ToolTip, at, chart->mapToGlobal(at));
  QApplication::sendEvent(chart, &hover);
  Shot(dir, "chart-readout.png");
}

// The menu a right click on the sine chart opens.
void MenuShot(const QString& dir) {
  auto* chart = FirstOf<TPXTimeChart>();
  if (chart == nullptr) return;
  const QPoint at = chart->Chart->PlotRect().center();
  QContextMenuEvent click(QContextMenuEvent::Mouse, at, chart->Chart->mapToGlobal(at));
  QApplication::sendEvent(chart->Chart, &click);
  Shot(dir, "chart-menu.png");
  if (auto* menu = chart->findChild<QMenu*>(QStringLiteral("ChartMenu"))) menu->close();
}

// A TCP port below the demo's UDP port, marked, with its settings page. It
// is taken away again, so the project stays as it was.
void TcpShot(TMainForm& form, const QString& dir) {
  auto* port = new TTCPPort();
  port->ClientIp = "127.0.0.1";
  port->ClientPort = "15007";
  if (form.InterfaceSheet && port->PortBox) {
    port->PortBox->UpdateText();
    form.InterfaceSheet->SelectBox(port->PortBox);
    Shot(dir, "tcp-port.png");
  }
  delete port;
}

// The four-curve chart held with its legend: the hint gives the times of day
// of the view's edges.
void HeldShot(const QString& dir) {
  auto* multi = FirstOf<TPXMultiTimeChart>();
  if (multi == nullptr) return;
  QToolTip::hideText();
  // Larger than on the sheet, so the hint has room beside the legend.
  const QSize size = multi->size();
  multi->raise();
  multi->resize(560, 240);
  multi->SetLegend(true);
  multi->Hold();
  const QPoint topLeft = multi->mapToGlobal(QPoint(0, 0));
  Shot(dir, "chart-held.png", QRect(topLeft, multi->size()));
  multi->Resume();
  multi->SetLegend(false);
  multi->resize(size);
}

int TakeShots(TAppContext& context, const QString& dir, const QString& project) {
  QDir().mkpath(dir);
  TMainForm& form = *context.MainForm;
  form.move(0, 0);
  form.resize(1000, 520);
  context.FileHandling->OpenFile(project);
  form.TabBar->Select(1);
  Shot(dir, "edit.png");
  // Several instruments marked at once, each with its ring.
  if (TEditPanel* panel = form.RunSheet->EditPanel()) {
    int marked = 0;
    for (TPXElement* e : ElementList())
      if (!e->IsChild && e->EditComp && marked++ < 3) panel->MarkComp(e->EditComp);
    Shot(dir, "edit-marked.png");
    panel->ClearMarks();
  }
  form.TabBar->Select(0);
  form.ButtonConnectClick();
  if (!context.Connected()) {
    std::fprintf(stderr, "could not connect: %s\n", TPXPort::LastConnectAllError().c_str());
    return 1;
  }
  QTest::qWait(6000);
  // The senders reach the device: the simulator prints what they sent.
  for (TPXElement* e : ElementList()) {
    if (auto* button = dynamic_cast<TPXButton*>(e)) QTest::mouseClick(button->B1, Qt::LeftButton);
    if (auto* sender = dynamic_cast<TPXStringSend*>(e)) QTest::mouseClick(sender->SendButton, Qt::LeftButton);
  }
  Shot(dir, "run.png");
  ReadOutShot(dir);
  MenuShot(dir);
  HeldShot(dir);
  form.CheckBoxAutoReconnect->setChecked(true);
  // The tool page alone: the form's top down to where the sheet begins.
  const QPoint formTop = form.mapToGlobal(QPoint(0, 0));
  const int sheetTop = form.RunSheet->mapToGlobal(QPoint(0, 0)).y();
  Shot(dir, "reconnect.png", QRect(formTop.x(), formTop.y(), form.width(), sheetTop - formTop.y()));
  form.TabBar->Select(2);
  form.CheckBox2->setChecked(true);
  QTest::qWait(3000);
  Shot(dir, "console.png");
  form.TabBar->Select(3);
  form.CheckBox1->setChecked(true);
  QTest::qWait(1500);
  Shot(dir, "terminal.png");
  form.TabBar->Select(4);
  Shot(dir, "interface.png");
  form.ButtonDisconnectClick();
  TcpShot(form, dir);
  std::printf("screenshots in %s\n", dir.toLocal8Bit().constData());
  return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
  // Opening and saving go through the program's commands, which remember
  // recent projects and habits; those land in a throwaway place.
  QTemporaryDir settingsDir;
  if (!settingsDir.isValid()) {
    std::fprintf(stderr, "no temporary directory for the settings\n");
    return 1;
  }
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());
  int qtArgc = 1;
  QApplication app(qtArgc, argv);
  QApplication::setApplicationName(QStringLiteral("Pultora"));
  if (argc < 3) {
    std::fprintf(stderr, "usage: pultora-shots --make-demo FILE | pultora-shots OUTDIR PROJECT [en]\n");
    return 2;
  }
  const bool english = argc > 3 && QLatin1String(argv[3]) == QLatin1String("en");
  if (english) g_nameSuffix = QStringLiteral("-en");
  InstallTranslations(english ? TLanguage::English : TLanguage::German);
  TAppContext context;
  context.MainForm = std::make_unique<TMainForm>(context);
  Init(context, 0);
  // The shots edit the dashboard on their way; nobody is there to answer.
  context.FileHandling->AskSaveChanges = [](QWidget*, const QString&) { return TSaveChangesAnswer::Discard; };
  context.FormAbout = std::make_unique<TFormAbout>();
  context.MainForm->show();
  if (!QTest::qWaitForWindowExposed(context.MainForm.get())) std::fprintf(stderr, "window not shown\n");
  const QString a = QString::fromLocal8Bit(argv[1]);
  const QString b = QString::fromLocal8Bit(argv[2]);
  return a == QLatin1String("--make-demo") ? MakeDemo(context, b) : TakeShots(context, a, b);
}
