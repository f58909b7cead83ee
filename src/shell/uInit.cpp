#include "uInit.h"

#include "editing/uEditMode.h"
#include "editing/uRunSheet.h"
#include "formula/ULexer.h"
#include "instruments/uPXControls.h"
#include "instruments/uPXNumericDisp.h"
#include "protocol/uConvert.h"
#include "protocol/uDiagLog.h"
#include "uAppContext.h"
#include "uMain.h"
#include "uSheetSelect.h"
#include "uTabBar.h"

#include <QGridLayout>
#include <QLocale>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <thread>

namespace {

void AddSheet(TMainForm& form, QWidget* sheet) {
  if (auto* grid = qobject_cast<QGridLayout*>(form.Panel1->layout())) grid->addWidget(sheet, 0, 0);
}

QWidget* MakePlaceholderSheet(TMainForm& form, const char* name) {
  auto* sheet = new QWidget(form.Panel1);
  sheet->setObjectName(QString::fromLatin1(name));
  AddSheet(form, sheet);
  sheet->hide();
  return sheet;
}

// Numbers in messages and files are written with the separator the user
// expects from the system; anything but '.' and ',' falls back to '.'.
void TakeSystemDecimalSeparator() {
  const QString point = QLocale::system().decimalPoint();
  SetDecimalSeparator(point == QStringLiteral(",") ? ',' : '.');
}

void CreateDefaultDashboard(TRunSheet& sheet) {
  // The push button, gauge, remote label and string sender of the fresh
  // dashboard join here, in this order around the numeric display, as their
  // classes arrive.
  if (TPXElement* display = CreateNumericDisp(sheet.SheetArea())) {
    display->SetLeft(50);
    display->SetTop(0);
    display->SetSource("#5");
    display->show();
  }
}

}  // namespace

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

  // 4. The element clipboard joins here.
  context.SheetSelect = std::make_unique<TSheetSelect>(context);

  // 5. Tab 0 is selected before the handler is in place, so nothing happens yet.
  auto* bar = new TTabBar(&form, 5);
  bar->setGeometry(120, 0, form.width() - 255, 30);
  const char* captions[] = {"Ausführen", "Bearbeiten", "Konsole", "Terminal", "Schnittstelle"};
  for (int i = 0; i < 5; ++i) {
    bar->Captions[i] = QString::fromUtf8(captions[i]);
    bar->TabWidths[i] = 100;
  }
  bar->Select(0);
  bar->SetColor(QColor(0xC0, 0xC0, 0xC0));
  bar->Layout();
  TSheetSelect* select = context.SheetSelect.get();
  bar->OnChange = [select](TTabBar* sender) { select->TabChange(sender); };
  form.SetTabBar(bar);
  bar->show();

  // 6. The property form joins PanelProperties here; until then the panel
  // only hides.
  form.HideListing();

  // 7. The views of the other modes; they get their content with their units.
  form.InterfaceSheet = MakePlaceholderSheet(form, "InterfaceSheet");
  form.TerminalSheet = MakePlaceholderSheet(form, "TerminalSheet");
  form.ConsoleSheet = MakePlaceholderSheet(form, "ConsoleSheet");

  // 8. The project-file loader and the first serial port come here.
  // ElementList and DisplayList exist from the first use and start empty.

  // 9. The postfix stack lives in the context.
  (void)OperatorTable();
  (void)FunctionTable();
  context.Stack.Clear();

  // 10./11. The instruments' property listings and file sections come here.

  // 12.
  auto* editPanel = new TEditPanel(runSheet);
  QPointer<TMainForm> formGuard(&form);
  editPanel->SetListingHooks({}, [formGuard] {
    if (formGuard) formGuard->HideListing();
  });

  // 13. The terminal lives in the context; here it meets the instruments.
  // The file commands object joins here.
  context.Terminal.SetClient(&context.Recalc);
  SetReceivePath(&context.Terminal, &context.Recalc);
  TAppContext* ctx = &context;
  SetConnectedQuery([ctx] { return ctx->Connected(); });
  context.RefreshTimer.stop();

  // 14.
  form.MakeSimuPictures();

  // 15.
  CreateDefaultDashboard(*runSheet);

  // 16. Enters the edit mode.
  bar->Select(1);

  // 17.
  editPanel->RefreshAll();

  // 18.
  QTimer::singleShot(0, &form, [ctx] { SecondInit(*ctx); });
}

void SecondInit(TAppContext& context) {
  if (!context.MainForm || !context.MainForm->RunSheet) return;
  if (TEditPanel* panel = context.MainForm->RunSheet->EditPanel()) panel->RefreshAll();
}
