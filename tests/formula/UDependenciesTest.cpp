#include "formula/UDependencies.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "AllocationCounter.h"
#include "FormulaTestUtil.h"
#include "formula/UElementCore.h"
#include "protocol/uTerminal.h"

namespace {

class Console : public TConsoleWriter {
 public:
  bool Active() const override { return On; }
  void Write(std::string_view text) override { Text += text; }
  bool On = true;
  std::string Text;
};

// A channel table, a stack and the instruments under test, in stacking order.
class Dashboard {
 public:
  TElementCore* add(int kind, std::string source) {
    instruments.push_back(std::make_unique<TElementCore>());
    TElementCore* e = instruments.back().get();
    e->InputKind = kind;
    e->Source = std::move(source);
    order.push_back(e);
    return e;
  }

  std::vector<TElementCore*> triggers(int channel) const {
    return {terminal->Channels[channel].Triggers.begin(), terminal->Channels[channel].Triggers.end()};
  }

  int registrations() const {
    int n = 0;
    for (const auto& ch : terminal->Channels) n += ch.Triggers.Count();
    return n;
  }

  std::unique_ptr<TTerminal> terminal = std::make_unique<TTerminal>();
  std::unique_ptr<TUPNStack> stack = std::make_unique<TUPNStack>();
  TRecalc recalc{*terminal, *stack};
  std::vector<std::unique_ptr<TElementCore>> instruments;
  std::vector<TElementCore*> order;
};

}  // namespace

TEST(TRecalc, rebuildRegistersValidInstrumentsOncePerChannelInOrder) {
  Dashboard d;
  TElementCore* a = d.add(kInputFormula, "#5");
  TElementCore* b = d.add(kInputFormula, "#5*2+#6");
  TElementCore* c = d.add(kInputFormula, "#5+#5");
  TElementCore* label = d.add(kInputTextChannel, "#3");
  TElementCore* button = d.add(kInputOutputChannel, "#25");
  d.add(kInputFormula, "#5+");
  d.add(kInputTextChannel, "#3+1");
  d.add(kInputTextChannel, "#3 #4");
  d.add(kInputNone, "#7");
  TElementCore* constant = d.add(kInputFormula, "2*pi()");

  d.recalc.Rebuild(d.order);

  EXPECT_EQ(d.triggers(5), (std::vector<TElementCore*>{a, b, c}));
  EXPECT_EQ(d.triggers(6), (std::vector<TElementCore*>{b}));
  EXPECT_EQ(d.triggers(3), (std::vector<TElementCore*>{label}));
  EXPECT_EQ(d.triggers(25), (std::vector<TElementCore*>{button}));
  EXPECT_EQ(d.registrations(), 6);
  EXPECT_TRUE(constant->SourceValid);
  // The rebuild gives DecodeLock back.
  ASSERT_TRUE(d.terminal->DecodeLock.try_lock());
  d.terminal->DecodeLock.unlock();
}

TEST(TRecalc, rebuildReplacesTheOldTriggerLists) {
  Dashboard d;
  TElementCore* a = d.add(kInputFormula, "#5");
  d.recalc.Rebuild(d.order);
  a->Source = "#8";
  d.recalc.Rebuild(d.order);
  EXPECT_TRUE(d.triggers(5).empty());
  EXPECT_EQ(d.triggers(8), (std::vector<TElementCore*>{a}));
  a->Source = "#8+";
  d.recalc.Rebuild(d.order);
  EXPECT_EQ(d.registrations(), 0);
}

TEST(TRecalc, calculateStoresTheFormulaValue) {
  Dashboard d;
  TElementCore* a = d.add(kInputFormula, "#5");
  TElementCore* b = d.add(kInputFormula, "#5*2");
  d.recalc.Rebuild(d.order);
  d.terminal->Channels[5].Value = 3;
  d.recalc.Calculate(a);
  d.recalc.Calculate(b);
  EXPECT_EQ(a->PendingValue.load(), 3);
  EXPECT_EQ(b->PendingValue.load(), 6);
  EXPECT_TRUE(a->Changed);
  EXPECT_TRUE(b->PendingIsNumber);
}

TEST(TRecalc, calculateLeavesInvalidAndNonFormulaInstrumentsAlone) {
  Dashboard d;
  TElementCore* broken = d.add(kInputFormula, "#5+");
  TElementCore* label = d.add(kInputTextChannel, "#5");
  d.recalc.Rebuild(d.order);
  for (TElementCore* e : {broken, label}) {
    TRecordingSink sink;
    d.recalc.Calculate(e);
    EXPECT_FALSE(e->Changed);
    EXPECT_EQ(sink.Lines, std::vector<std::string>{"Calculate:Exit"});
  }
}

TEST(TRecalc, stringInputReachesOnlyTextChannelInstruments) {
  Dashboard d;
  TElementCore* label = d.add(kInputTextChannel, "#3");
  TElementCore* formula = d.add(kInputFormula, "#3");
  TElementCore* button = d.add(kInputOutputChannel, "#3");
  TElementCore* broken = d.add(kInputTextChannel, "#3+1");
  d.recalc.Rebuild(d.order);
  d.terminal->Channels[3].Text = "Hallo";
  for (TElementCore* e : {label, formula, button, broken}) d.recalc.StringInput(e);
  EXPECT_EQ(label->PendingText, "Hallo");
  EXPECT_TRUE(label->Changed);
  EXPECT_FALSE(label->PendingIsNumber);
  for (TElementCore* e : {formula, button, broken}) EXPECT_FALSE(e->Changed);
}

TEST(TRecalc, decodedMessagesReachTheInstruments) {
  Dashboard d;
  TElementCore* a = d.add(kInputFormula, "#5");
  TElementCore* b = d.add(kInputFormula, "#5*2");
  TElementCore* label = d.add(kInputTextChannel, "#3");
  TElementCore* button = d.add(kInputOutputChannel, "#25");
  d.recalc.Rebuild(d.order);
  d.terminal->SetClient(&d.recalc);

  bool forwarded = false;
  d.terminal->Decoder("#5F3;", forwarded);
  EXPECT_TRUE(forwarded);
  EXPECT_EQ(a->PendingValue.load(), 3);
  EXPECT_EQ(b->PendingValue.load(), 6);

  d.terminal->Decoder("#3SHallo;", forwarded);
  EXPECT_TRUE(forwarded);
  EXPECT_EQ(label->PendingText, "Hallo");

  label->Changed = false;
  d.terminal->Decoder("#3F1;", forwarded);
  EXPECT_TRUE(forwarded);
  EXPECT_FALSE(label->Changed);

  d.terminal->Decoder("#25F1;", forwarded);
  EXPECT_TRUE(forwarded);
  EXPECT_FALSE(button->Changed);
}

TEST(TRecalc, consoleTextGoesToTheWriterWhileItIsActive) {
  Dashboard d;
  EXPECT_FALSE(d.recalc.ConsoleActive());
  d.recalc.ConsoleWrite("SEins");  // no writer: nothing happens

  Console console;
  d.recalc.SetConsole(&console);
  EXPECT_TRUE(d.recalc.ConsoleActive());
  d.recalc.ConsoleWrite("SEins");
  EXPECT_EQ(console.Text, "SEins");
  console.On = false;
  EXPECT_FALSE(d.recalc.ConsoleActive());
}

TEST(TRecalc, recalculatingAndStoringTextsAllocateNothing) {
  Dashboard d;
  std::vector<TElementCore*> formulas = {
      d.add(kInputFormula, "#5+1"),      d.add(kInputFormula, "min(#1;#2;7)"), d.add(kInputFormula, "2^#3"),
      d.add(kInputFormula, "max(#1;#2)/#9"), d.add(kInputFormula, "-(#1<#2)*pi()"), d.add(kInputFormula, "#5+"),
  };
  TElementCore* label = d.add(kInputTextChannel, "#4");
  const long beforeRebuild = AllocationCount();
  d.recalc.Rebuild(d.order);
  ASSERT_GT(AllocationCount(), beforeRebuild);  // the counter does see the tokens being made
  d.terminal->Channels[4].Text = std::string(251, 't');

  const long before = AllocationCount();
  for (int i = 0; i < 10000; ++i) {
    d.terminal->Channels[1].Value = i;
    d.terminal->Channels[3].Value = (i % 40) - 20 + 0.5;
    for (TElementCore* e : formulas) d.recalc.Calculate(e);
    d.recalc.StringInput(label);
  }
  const long after = AllocationCount();

  EXPECT_EQ(after - before, 0);
  EXPECT_EQ(formulas[1]->PendingValue.load(), 0);
  EXPECT_TRUE(std::isnan(formulas[3]->PendingValue.load()));
  EXPECT_EQ(label->PendingText.size(), 251u);
}
