#pragma once

class TAppContext;
class TTabBar;

// Switches the program's mode when a tab of the mode bar is chosen.
class TSheetSelect {
 public:
  enum : int { kRun = 0, kEdit = 1, kConsole = 2, kTerminal = 3, kInterface = 4 };

  explicit TSheetSelect(TAppContext& context) : m_context(context) {}

  // Shows the tool page of the selected mode and enters that mode.
  void TabChange(TTabBar* Sender);

 private:
  void EnterRun();
  void EnterEdit();
  void EnterConsole();
  void EnterTerminal();
  void EnterInterface();

  TAppContext& m_context;
};
