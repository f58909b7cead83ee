/*
 * Fills the main window once at start-up with the sheets of the five modes, the tab bar, the
 * property form, and the terminal and console views, then links the context's shared objects to
 * one another through hook lambdas. Hooks that reach a widget capture it through a QPointer, so a
 * call that arrives after the widget is gone does nothing or falls back. The context itself is
 * captured as a raw pointer, because it owns the window. Init needs context.MainForm to exist
 * already. It ends by building a default dashboard, entering the edit mode, taking that state as
 * the unchanged project, and queuing SecondInit for the first pass of the event loop.
 */
#include "uInit.h"

#include "editing/uEditMode.h"
#include "editing/uInstrumentKinds.h"
#include "editing/uPropertyEditor.h"
#include "editing/uPropertyForm.h"
#include "editing/uRunSheet.h"
#include "formula/ULexer.h"
#include "instruments/uPXControls.h"
#include "instruments/uPXAnalogDisp.h"
#include "instruments/uPXButton.h"
#include "instruments/uPXFileRec.h"
#include "instruments/uPXNumericDisp.h"
#include "instruments/uPXRemoteLabel.h"
#include "instruments/uPXStringSend.h"
#include "instruments/uPXTimeChart.h"
#include "ports/uComPort.h"
#include "ports/uInterfaceSheet.h"
#include "ports/uPorts.h"
#include "ports/uTCPPort.h"
#include "ports/uUDPPort.h"
#include "project/uCopyPaste.h"
#include "project/uFileHandling.h"
#include "project/uProjectState.h"
#include "protocol/uConvert.h"
#include "protocol/uDiagLog.h"
#include "uAppContext.h"
#include "uConsoleSheet.h"
#include "uMain.h"
#include "uSheetSelect.h"
#include "uTabBar.h"
#include "uTermSheet.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGridLayout>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QUndoStack>

#include <chrono>
#include <thread>

namespace {

// Every sheet goes into cell (0,0) of Panel1's grid, so the sheets lie on top of each other and
// only the shown one is seen. If the layout is not a QGridLayout, the sheet is not added to any
// layout.
void AddSheet(TMainForm& form, QWidget* sheet) {
  if (auto* grid = qobject_cast<QGridLayout*>(form.Panel1->layout())) grid->addWidget(sheet, 0, 0);
}

// Numbers in messages and files are written with the separator the user
// expects from the system; anything but '.' and ',' falls back to '.'.
void TakeSystemDecimalSeparator() {
  const QString point = QLocale::system().decimalPoint();
  // For example, a German locale yields "," and so ','; a locale whose separator is any other
  // character gets '.'.
  SetDecimalSeparator(point == QStringLiteral(",") ? ',' : '.');
}

// The ports make and remove their boxes on the interface sheet, and a
// receive error reaches the user through a box the GUI thread shows.
void InstallPortHooks(TInterfaceSheet* sheet) {
  // The hooks can outlive the interface sheet. Once the sheet is gone, CreateBox returns nullptr
  // and the other hooks do nothing.
  QPointer<TInterfaceSheet> guard(sheet);
  TPortHooks hooks;
  hooks.CreateBox = [guard](TPXPort* port) -> TPortBox* { return guard ? guard->CreateBox(port) : nullptr; };
  hooks.DestroyBox = [guard](TPortBox* box) {
    if (guard) guard->DestroyBox(box);
  };
  hooks.UpdateBox = [guard](TPortBox* box) {
    if (guard) box->UpdateText();
  };
  // This may be called off the GUI thread. The queued invokeMethod on qApp runs the box on the GUI
  // thread, and closed is set when the box is destroyed, which WA_DeleteOnClose makes happen when
  // it is dismissed.
  hooks.ShowError = [guard](int code, std::shared_ptr<std::atomic<bool>> closed) {
    QMetaObject::invokeMethod(
        qApp,
        [guard, code, closed] {
          auto* box =
              new QMessageBox(QMessageBox::Warning, QStringLiteral("Pultora"),
                              QCoreApplication::translate("uInit", "LastError:%1").arg(code), QMessageBox::Ok, guard);
          box->setAttribute(Qt::WA_DeleteOnClose);
          QObject::connect(box, &QObject::destroyed, [closed] { closed->store(true); });
          box->show();
        },
        Qt::QueuedConnection);
  };
  SetPortHooks(std::move(hooks));
}

// A null element is skipped. A width or height of zero or less keeps the element's own size.
void Place(TPXElement* e, int left, int top, int width, int height, const char* source) {
  if (!e) return;
  e->SetLeft(left);
  e->SetTop(top);
  if (width > 0) e->SetWidth(width);
  if (height > 0) e->SetHeight(height);
  e->SetSource(source);
  e->show();
}

void CreateDefaultDashboard(TRunSheet& sheet) {
  QWidget* area = sheet.SheetArea();
  Place(CreateButton(area), 50, 110, 100, 80, "#13");
  // The null check also covers a failed creation. The pending value of 30 is drawn at once by
  // UpdateDisplay.
  if (auto* gauge = static_cast<TPXAnalogDisp*>(CreateAnalogDisp(area))) {
    Place(gauge, 50, 50, 100, 40, "#5");
    gauge->SetSpacing(3);
    gauge->SetSubspacing(2);
    gauge->SetThickness(3);
    gauge->SetPendingValue(30);
    gauge->UpdateDisplay();
  }
  // Zero sizes keep the numeric display's default size.
  Place(CreateNumericDisp(area), 50, 0, 0, 0, "#5");
  Place(CreateRemoteLabel(area), 200, 50, 200, 40, "#7");
  Place(CreateStringSend(area), 270, 5, 130, 40, "#9");
}

}  // namespace

// A positive waitMs blocks the calling thread for that long before the rest of the set-up runs.
void Init(TAppContext& context, int waitMs) {
  TMainForm& form = *context.MainForm;

  // 1. The sheet the instruments live on.
  auto* runSheet = new TRunSheet(form.Panel1);
  runSheet->setObjectName(QStringLiteral("RunSheet"));
  AddSheet(form, runSheet);
  runSheet->show();
  form.RunSheet = runSheet;

  // 2.
  if (waitMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));

  // 3.
  DiagLog::Prepare();
  PrepareTextMeasuring();
  TakeSystemDecimalSeparator();

  // 4.
  context.ElementClipboard = std::make_unique<TCopyPaste>();
  context.SheetSelect = std::make_unique<TSheetSelect>(context);

  // 5. Tab 0 is selected before the handler is in place, so nothing happens yet.
  auto* bar = new TTabBar(&form, 5);
  // The bar leaves 255 pixels of the form's width free; a 1000-pixel-wide form gives a 745-pixel
  // bar.
  bar->setGeometry(120, 0, form.width() - 255, 30);
  const char* captions[] = {QT_TRANSLATE_NOOP("uInit", "Ausführen"), QT_TRANSLATE_NOOP("uInit", "Bearbeiten"),
                            QT_TRANSLATE_NOOP("uInit", "Konsole"), QT_TRANSLATE_NOOP("uInit", "Terminal"),
                            QT_TRANSLATE_NOOP("uInit", "Schnittstelle")};
  for (int i = 0; i < 5; ++i) {
    bar->Captions[i] = QCoreApplication::translate("uInit", captions[i]);
    bar->TabWidths[i] = 100;
  }
  bar->Select(0);
  bar->SetColor(QColor(0xC0, 0xC0, 0xC0));
  bar->Layout();
  TSheetSelect* select = context.SheetSelect.get();
  bar->OnChange = [select](TTabBar* sender) { select->TabChange(sender); };
  form.SetTabBar(bar);
  bar->show();

  // 6. The panel's visibility is PanelProperties'; the window gives the sheet
  // area the room the panel leaves.
  auto* propertyForm = new TPropertyForm(form.PanelProperties);
  form.PropertyForm = propertyForm;
  TPropertyEditorRegistry& registry = propertyForm->Registry();
  QPointer<TMainForm> formGuard(&form);
  registry.SetPanelVisible = [formGuard](bool visible) {
    if (formGuard) formGuard->SetPropertiesVisible(visible);
  };
  form.HideListing();

  // 7. The views of the other modes.
  auto* interfaceSheet = new TInterfaceSheet(form.Panel1);
  AddSheet(form, interfaceSheet);
  interfaceSheet->hide();
  form.InterfaceSheet = interfaceSheet;
  InstallPortHooks(interfaceSheet);
  auto* terminalSheet = new TTerminalSheet(form.Panel1);
  AddSheet(form, terminalSheet);
  terminalSheet->hide();
  form.TerminalSheet = terminalSheet;
  // The terminal view outlines form.StatusFrame and the console outlines StatusFrame1; both start
  // cleared.
  context.Term = std::make_unique<TTerm>(*terminalSheet, form.StatusFrame, context.ViewQueue);
  context.Term->Clear();
  auto* consoleSheet = new TConsoleSheet(form.Panel1);
  AddSheet(form, consoleSheet);
  consoleSheet->hide();
  form.ConsoleSheet = consoleSheet;
  context.Cons = std::make_unique<TCons>(*consoleSheet, form.StatusFrame1, context.ViewQueue);
  context.Cons->Clear();
  // Console text produced by Recalc goes to this writer.
  context.Recalc.SetConsole(context.Cons.get());

  // 8. The project-file loader lives in the context. ElementList and
  // DisplayList exist from the first use and start empty.
  TComPort::BuildSection(context.FileLoad);
  TUDPPort::BuildSection(context.FileLoad);
  TTCPPort::BuildSection(context.FileLoad);
  new TComPort();

  // 9. The postfix stack lives in the context.
  (void)OperatorTable();
  (void)FunctionTable();
  context.Stack.Clear();

  // 10.
  BuildAllListings(registry);

  // 11.
  BuildAllSections(context.FileLoad, runSheet->SheetArea());

  // 12.
  auto* editPanel = new TEditPanel(runSheet);
  QPointer<TPropertyForm> propertyGuard(propertyForm);
  // The first hook lists one element in the property form and the second hides the listing.
  editPanel->SetListingHooks(
      [propertyGuard](TPXElement* e) {
        if (propertyGuard) propertyGuard->ShowListing(e);
      },
      [formGuard] {
        if (formGuard) formGuard->HideListing();
      });
  editPanel->SetMultiListingHook([propertyGuard](const std::vector<TPXElement*>& elements) {
    if (propertyGuard) propertyGuard->Registry().ShowListing(elements);
  });
  editPanel->SetGrid(form.GridShown());
  TCopyPaste* clipboard = context.ElementClipboard.get();
  // The clipboard receives both the element pointers and their text from the edit panel.
  editPanel->SetCopyHook([clipboard, editPanel](const std::vector<TPXElement*>& elements) {
    clipboard->CopyElements(elements, editPanel->InstrumentsText(elements));
  });
  editPanel->SetPasteHook([clipboard] {
    TClipboardPaste content = clipboard->PasteContent();
    return TPasteContent{std::move(content.Instruments), std::move(content.Text)};
  });
  form.ConnectUndo(editPanel);
  // Without the form, the port change is still applied directly, only without the form's handling
  // of the step.
  interfaceSheet->ChangePorts = [formGuard](const QString& step, const std::function<void()>& change) {
    if (formGuard)
      formGuard->ChangePorts(step, change);
    else
      change();
  };

  // 13. The terminal lives in the context; here it meets the instruments.
  context.Terminal.SetClient(&context.Recalc);
  SetReceivePath(&context.Terminal, &context.Recalc);
  TAppContext* ctx = &context;
  QPointer<TEditPanel> panelGuard(editPanel);
  QPointer<TRunSheet> sheetGuard(runSheet);
  TFileHandlingHooks hooks;
  hooks.Disconnect = [ctx] { ctx->Disconnect(); };
  hooks.ClearMarks = [panelGuard] {
    if (panelGuard) panelGuard->ClearMarks();
  };
  hooks.HideListing = [formGuard] {
    if (formGuard) formGuard->HideListing();
  };
  hooks.SetDashboardVisible = [sheetGuard](bool visible) {
    if (sheetGuard) sheetGuard->SetInstrumentsVisible(visible);
  };
  QPointer<TInterfaceSheet> interfaceGuard(interfaceSheet);
  // Marks are dropped before the ports are deleted, and the boxes are laid out again afterwards.
  hooks.DeleteAllPorts = [interfaceGuard] {
    if (interfaceGuard) interfaceGuard->ForgetMarks();
    TPXPort::DeleteAllPorts();
    if (interfaceGuard) interfaceGuard->RelayoutBoxes();
  };
  hooks.Ports = [] {
    std::vector<TFLSaveItem> items;
    for (TPXPort* port : TPXPort::PortList()) items.push_back({port, port->PXFileLoadSet, false});
    return items;
  };
  hooks.SelectEditMode = [formGuard] {
    if (formGuard && formGuard->TabBar) formGuard->TabBar->Select(TSheetSelect::kEdit);
  };
  hooks.ProjectFileChanged = [formGuard] {
    if (formGuard) formGuard->ShowProjectFile();
  };
  hooks.ProjectReplaced = [panelGuard] {
    if (panelGuard) panelGuard->UndoStack()->clear();
  };
  hooks.ProjectSaved = [panelGuard] {
    if (panelGuard) panelGuard->UndoStack()->setClean();
  };
  context.FileHandling = std::make_unique<TFileHandling>(context.FileLoad, std::move(hooks), &form);
  context.FileLoad.BeforeLoad = [formGuard] {
    if (formGuard) formGuard->HideListing();
  };
  TFileHandling* files = context.FileHandling.get();
  // Each lambda reads files->ProjectDir at call time, so a later change of the project directory
  // is seen.
  registry.ProjectDir = [files] { return files->ProjectDir; };
  SetFileRecProjectDir([files] { return files->ProjectDir; });
  SetChartProjectDir([files] { return files->ProjectDir; });
  SetConnectedQuery([ctx] { return ctx->Connected(); });
  SetSendPath([ctx](std::string_view text) { return ctx->Terminal.Send(text); });
  SetPortTerminal(&context.Terminal);
  SetPortTermEcho(context.Term.get());
  // Stopped explicitly, because the refresh only runs while connected.
  context.RefreshTimer.stop();

  // 14.
  form.MakeSimuPictures();

  // 15.
  CreateDefaultDashboard(*runSheet);

  // 16. Enters the edit mode.
  bar->Select(TSheetSelect::kEdit);

  // 17.
  editPanel->RefreshAll();

  // The start-up dashboard is the unchanged state; edits are weighed against it.
  SetProjectTextSource([files] { return files->ProjectText(); });
  SetProjectChangedListener([formGuard](bool) {
    if (formGuard) formGuard->ShowProjectFile();
  });
  // QTimer::start on a running timer restarts it, so the check runs only once marks have stopped
  // for the timer's interval.
  SetProjectMarkListener([ctx] { ctx->ProjectCheckTimer.start(); });
  // Taken after the default dashboard is built, so that dashboard counts as the unchanged project.
  TakeProjectSnapshot();

  // 18.
  QTimer::singleShot(0, &form, [ctx] { SecondInit(*ctx); });
}

void SecondInit(TAppContext& context) {
  // Leaves without effect when the window or its run sheet is missing. Otherwise the edit panel is
  // refreshed a second time, after the events queued during Init have been handled.
  if (!context.MainForm || !context.MainForm->RunSheet) return;
  if (TEditPanel* panel = context.MainForm->RunSheet->EditPanel()) panel->RefreshAll();
}
