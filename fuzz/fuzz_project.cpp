// Project files and pasting through the program itself: the whole start-up
// builds every port and instrument section; arbitrary bytes are loaded as a
// project, the instruments show a value and are painted, the project is
// saved, loaded and saved again to the same text, and instruments are copied
// and pasted the way edit mode does it, each copy holding every value of its
// source, while foreign clipboard data pastes nothing and a deleted
// instrument is made again from the clipboard's text. The input is pasted as
// clipboard text too: only instruments come of it, and undo and redo take
// the paste back to the same project text. The dashboard is cleared with
// "New" after every input, so nothing piles up.
#include "editing/uEditMode.h"
#include "editing/uRunSheet.h"
#include "instruments/uPXControls.h"
#include "ports/uPorts.h"
#include "project/uCopyPaste.h"
#include "project/uFileHandling.h"
#include "project/uFileLoader.h"
#include "protocol/uConvert.h"
#include "shell/uAppContext.h"
#include "shell/uInit.h"
#include "shell/uMain.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QMimeData>
#include <QSettings>
#include <QTemporaryDir>
#include <QUndoStack>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

// How many instruments of one input are painted and pasted: enough to meet
// every kind in a file, few enough that one input stays quick.
constexpr std::size_t kMaxPainted = 24;
constexpr std::size_t kMaxPasted = 6;

TAppContext* g_context = nullptr;
// Widgets of the empty program: every input must leave exactly these.
qsizetype g_baseWidgets = 0;

qsizetype liveWidgets() {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  return QApplication::allWidgets().size();
}

std::string save(const std::vector<TFLSaveItem>& ports, const std::vector<TFLSaveItem>& instruments) {
  std::ostringstream out;
  check(g_context->FileLoad.SaveToStream(out, ports, instruments));
  return out.str();
}

std::string saveAll() {
  std::vector<TFLSaveItem> ports;
  for (TPXPort* p : TPXPort::PortList()) ports.push_back({p, p->PXFileLoadSet, false});
  std::vector<TFLSaveItem> instruments;
  for (TPXElement* e : ElementList()) instruments.push_back({e, e->PXFileLoadSet, e->IsChild});
  return save(ports, instruments);
}

std::string saveOne(TPXElement* e) { return save({}, {{e, e->PXFileLoadSet, false}}); }

// As opening a file does it: on a cleared dashboard, with the sheet hidden.
void load(std::string_view bytes) {
  g_context->FileHandling->New();
  TRunSheet* sheet = g_context->MainForm->RunSheet;
  sheet->SetInstrumentsVisible(false);
  g_context->FileLoad.LoadFromBytes(bytes);
  sheet->SetInstrumentsVisible(true);
  check(ElementList().size() <= 4 * TFileLoad::kMaxObjects);
}

bool wellFormed(std::string_view saved) {
  std::size_t from = 0;
  while (from < saved.size()) {
    const std::size_t end = saved.find("\r\n", from);
    if (end == std::string_view::npos) return false;
    const std::string_view line = saved.substr(from, end - from);
    if (line.find_first_of("\r\n") != std::string_view::npos) return false;
    if (!line.empty() && static_cast<unsigned char>(line.back()) < 33) return false;
    from = end + 2;
  }
  return true;
}

// A section's text without its position line: a pasted copy sits at the origin.
std::string withoutPosition(const std::string& section) {
  std::string out;
  std::size_t from = 0;
  while (from < section.size()) {
    std::size_t end = section.find("\r\n", from);
    end = end == std::string::npos ? section.size() : end + 2;
    const std::string_view line(section.data() + from, end - from);
    if (line.rfind("position ", 0) != 0) out.append(line);
    from = end;
  }
  return out;
}

// A value for the displays: the last eight bytes of the input as a double,
// or one of the values that tend to break scales and number formats.
double valueOf(std::string_view bytes) {
  static constexpr double kValues[] = {0,
                                       12.5,
                                       -1e308,
                                       1e308,
                                       std::numeric_limits<double>::quiet_NaN(),
                                       std::numeric_limits<double>::infinity(),
                                       -std::numeric_limits<double>::infinity(),
                                       4.9e-324};
  if (bytes.size() < 16) return kValues[bytes.empty() ? 0 : (static_cast<unsigned char>(bytes[0]) >> 1) % 8];
  double v = 0;
  std::memcpy(&v, bytes.data() + bytes.size() - sizeof v, sizeof v);
  return v;
}

// Shows a value as the refresh pass does and paints what the display shows.
void paint(double value) {
  QImage image(160, 120, QImage::Format_ARGB32_Premultiplied);
  std::size_t n = 0;
  for (TPXElement* e : std::vector<TPXElement*>(ElementList())) {
    if (++n > kMaxPainted) break;
    e->SetPendingValue(value);
    e->SetPendingText("Eins");
    e->UpdateDisplay();
    image.fill(Qt::white);
    e->render(&image, QPoint(), QRegion(0, 0, image.width(), image.height()));
  }
}

void copyAndPaste() {
  TEditPanel* panel = g_context->MainForm->RunSheet->EditPanel();
  check(panel != nullptr);
  const std::vector<TPXElement*> sources(ElementList());
  std::size_t n = 0;
  for (TPXElement* source : sources) {
    if (source->IsChild || !source->EditComp || !source->PXFileLoadSet) continue;
    if (++n > kMaxPasted) break;
    panel->ClearMarks();
    panel->MarkComp(source->EditComp);
    panel->CopyMarked();
    const std::size_t before = ElementList().size();
    panel->Paste();
    check(ElementList().size() > before);
    TPXElement* copy = ElementList()[before];
    check(copy != source && typeid(*copy) == typeid(*source));
    check(copy->GetLeft() == 0 && copy->GetTop() == 0);
    check(withoutPosition(saveOne(copy)) == withoutPosition(saveOne(source)));
  }
  panel->ClearMarks();
}

// Pasting what this run did not put there, or a reference to an instrument
// that is gone, does nothing.
void pasteStale(std::string_view bytes) {
  TEditPanel* panel = g_context->MainForm->RunSheet->EditPanel();
  auto* foreign = new QMimeData;
  foreign->setData(g_context->ElementClipboard->ClipFormat,
                   QByteArray(bytes.data(), static_cast<qsizetype>(std::min<std::size_t>(bytes.size(), 8))));
  QGuiApplication::clipboard()->setMimeData(foreign);
  const std::size_t before = ElementList().size();
  panel->Paste();
  check(ElementList().size() == before);

  TPXElement* last = nullptr;
  for (TPXElement* e : ElementList())
    if (!e->IsChild && e->EditComp) last = e;
  if (!last) return;
  panel->ClearMarks();
  panel->MarkComp(last->EditComp);
  panel->CopyMarked();
  panel->DeleteMarked();
  const std::size_t left = ElementList().size();
  check(left < before);
  // Gone since it was copied: the clipboard's text makes it again.
  panel->Paste();
  check(ElementList().size() == before);
}

// The input as clipboard text, the way another program hands it over.
void pasteText(std::string_view bytes) {
  TEditPanel* panel = g_context->MainForm->RunSheet->EditPanel();
  auto* mime = new QMimeData;
  mime->setText(QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())));
  QGuiApplication::clipboard()->setMimeData(mime);
  const std::size_t ports = TPXPort::PortList().size();
  const std::string before = saveAll();
  const int steps = panel->UndoStack()->index();
  panel->Paste();
  check(TPXPort::PortList().size() == ports);
  const std::string after = saveAll();
  if (after == before) {
    check(panel->UndoStack()->index() == steps);
    return;
  }
  check(panel->UndoStack()->index() == steps + 1);
  panel->Undo();
  check(saveAll() == before);
  panel->Redo();
  check(saveAll() == after);
}

}  // namespace

// The font configuration library keeps caches of its own that it never frees;
// what it holds is not the program's.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // Qt takes out the arguments it knows; libFuzzer's stay untouched.
  static int qtArgc = 1;
  static char* qtArgv[] = {*argc > 0 ? (*argv)[0] : const_cast<char*>("fuzz_project"), nullptr};
  static QApplication app(qtArgc, qtArgv);
  // The program keeps its recent projects in its settings: never the user's.
  static QTemporaryDir settings;
  for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
    for (const QSettings::Scope scope : {QSettings::UserScope, QSettings::SystemScope})
      QSettings::setPath(format, scope, settings.path());
  g_context = new TAppContext;
  g_context->MainForm = std::make_unique<TMainForm>(*g_context);
  Init(*g_context, 0);
  g_context->FileHandling->RunDialog = [](QWidget*, const TFileDialogSettings&, QString&) { return false; };
  g_context->FileHandling->ShowMessage = [](QWidget*, const QString&) {};
  // Every input edits the dashboard; nobody is there to answer whether to keep it.
  g_context->FileHandling->AskSaveChanges = [](QWidget*, const QString&) { return TSaveChangesAnswer::Discard; };
  g_context->FileHandling->AskReplace = [](QWidget*, const QString&) { return true; };
  g_context->FileHandling->New();
  g_baseWidgets = liveWidgets();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  SetDecimalSeparator(size > 0 && (data[0] & 1) ? ',' : '.');

  load(bytes);
  paint(valueOf(bytes));
  const std::string first = saveAll();
  check(wellFormed(first));
  copyAndPaste();
  pasteStale(bytes);
  pasteText(bytes);

  load(first);
  const std::string second = saveAll();
  load(second);
  const std::string third = saveAll();
  check(second == third);

  g_context->FileHandling->New();
  check(ElementList().empty() && TPXPort::PortList().empty());
  check(liveWidgets() == g_baseWidgets);
  return 0;
}
