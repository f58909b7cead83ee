/*
 * Tests for TRecalc. Rebuild fills each channel's trigger list from the instruments' sources.
 * Calculate and StringInput write pending values. Decoded terminal messages reach instruments once
 * the recalc is set as the terminal's client. The tests also cover console forwarding and batched
 * reads, and count heap allocations to show that recalculation in steady state allocates nothing.
 * Each fixture adds instruments first, then calls Rebuild, and only then wires the client and
 * feeds messages.
 */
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
  // On lets a test switch the writer off while it stays installed, so ConsoleActive can be seen to
  // follow it.
  bool Active() const override { return On; }
  void Write(std::string_view text) override { Text += text; }
  bool On = true;
  std::string Text;
};

// A channel table, a stack and the instruments under test, in stacking order.
class Dashboard {
 public:
  // Instruments live in unique_ptrs, so the raw pointers kept in order stay valid when the vector
  // grows. Order is the sequence passed to Rebuild.
  TElementCore* add(int kind, std::string source) {
    instruments.push_back(std::make_unique<TElementCore>());
    TElementCore* e = instruments.back().get();
    e->InputKind = kind;
    e->Source = std::move(source);
    order.push_back(e);
    return e;
  }

  std::vector<TElementCore*> triggers(int channel) const {
    // Copies the channel's trigger list into a vector, so EXPECT_EQ can compare both membership
    // and order.
    return {terminal->Channels[channel].Triggers.begin(), terminal->Channels[channel].Triggers.end()};
  }

  int registrations() const {
    int n = 0;
    for (const auto& ch : terminal->Channels) n += ch.Triggers.Count();
    return n;
  }

  std::unique_ptr<TTerminal> terminal = std::make_unique<TTerminal>();
  std::unique_ptr<TUPNStack> stack = std::make_unique<TUPNStack>();
  // terminal and stack are declared above recalc, so they are built before it takes references to
  // them and destroyed after it.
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
  // The broken formula, the text channel with arithmetic, the two-channel text source and the
  // kInputNone instrument must all stay off every trigger list. The constant is valid but reads no
  // channel.
  TElementCore* constant = d.add(kInputFormula, "2*pi()");

  d.recalc.Rebuild(d.order);

  EXPECT_EQ(d.triggers(5), (std::vector<TElementCore*>{a, b, c}));
  EXPECT_EQ(d.triggers(6), (std::vector<TElementCore*>{b}));
  EXPECT_EQ(d.triggers(3), (std::vector<TElementCore*>{label}));
  EXPECT_EQ(d.triggers(25), (std::vector<TElementCore*>{button}));
  // 6 = channel 5 (a, b, c) + channel 6 (b) + channel 3 (label) + channel 25 (button). c reads #5
  // twice but is listed only once.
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
  // The second Rebuild drops a from channel 5 instead of adding to the old lists. An invalid
  // source then leaves no registration at all.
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
  // With channel 5 at 3, "#5" gives 3 and "#5*2" gives 6.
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
    // A fresh sink for each instrument means Lines holds only that one Calculate call's log.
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
  // The numeric formula, the output-channel button and the invalid text source all ignore channel
  // text.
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

  // Changed is reset so that a later true could come only from the numeric message to channel 3.
  label->Changed = false;
  d.terminal->Decoder("#3F1;", forwarded);
  EXPECT_TRUE(forwarded);
  EXPECT_FALSE(label->Changed);

  // The button reads channel 25, so the message is forwarded, but a value does not change it.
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
  // A long text is used, so each StringInput in the measured loop must store it without growing
  // the string.
  d.terminal->Channels[4].Text = std::string(251, 't');

  const long before = AllocationCount();
  for (int i = 0; i < 10000; ++i) {
    d.terminal->Channels[1].Value = i;
    // Channel 3 cycles through -19.5 to 19.5, so the power formula meets negative and fractional
    // exponents.
    d.terminal->Channels[3].Value = (i % 40) - 20 + 0.5;
    for (TElementCore* e : formulas) d.recalc.Calculate(e);
    d.recalc.StringInput(label);
  }
  const long after = AllocationCount();

  EXPECT_EQ(after - before, 0);
  // On the last pass channel 1 is 9999 and the test expects min(9999;#2;7) to be 0.
  EXPECT_EQ(formulas[1]->PendingValue.load(), 0);
  EXPECT_TRUE(std::isnan(formulas[3]->PendingValue.load()));
  EXPECT_EQ(label->PendingText.size(), 251u);
}

namespace {

// Writes down every value it is handed, in a fixed room so that counting
// allocates nothing.
class TCountingCore : public TElementCore {
 public:
  // Values beyond the 256 slots are dropped, but Count keeps rising. The base call still sets
  // PendingValue and Changed.
  void SetPendingValue(double V) override {
    if (Count < static_cast<int>(std::size(Values))) Values[Count] = V;
    ++Count;
    TElementCore::SetPendingValue(V);
  }
  int Count = 0;
  double Values[256] = {};
};

// Decodes `messages` as one read of a port: one batch under one hold of the lock.
void receiveBatch(TTerminal& terminal, const std::vector<std::string>& messages) {
  // The lock is held from BeginBatch through EndBatch, so every message of one read is decoded as
  // a single batch.
  std::scoped_lock lock(terminal.DecodeLock);
  terminal.BeginBatch();
  for (const std::string& m : messages) {
    bool forwarded = false;
    terminal.Decoder(m, forwarded);
  }
  terminal.EndBatch();
}

// A dashboard of counting cores on a wired terminal.
struct TBatchDashboard {
  TCountingCore* add(std::string source, bool everyValue = false) {
    cores.push_back(std::make_unique<TCountingCore>());
    TCountingCore* e = cores.back().get();
    e->InputKind = kInputFormula;
    e->Source = std::move(source);
    e->EveryValue = everyValue;
    order.push_back(e);
    return e;
  }
  // Rebuild must come before SetClient, so the first decoded message already finds filled trigger
  // lists.
  void build() {
    recalc.Rebuild(order);
    terminal->SetClient(&recalc);
  }

  std::unique_ptr<TTerminal> terminal = std::make_unique<TTerminal>();
  std::unique_ptr<TUPNStack> stack = std::make_unique<TUPNStack>();
  TRecalc recalc{*terminal, *stack};
  std::vector<std::unique_ptr<TCountingCore>> cores;
  std::vector<TElementCore*> order;
};

}  // namespace

// Within one read, a formula is recalculated once, after the last message,
// with every channel as the read left it; what takes every value (a
// recorder) still gets each one, in order; a formula no message of the read
// touched is left alone.
TEST(TRecalc, aBatchRecalculatesEachFormulaOnceWithItsLastValues) {
  TBatchDashboard d;
  TCountingCore* single = d.add("#5*2");
  TCountingCore* pair = d.add("#5*10+#6");
  TCountingCore* twice = d.add("#6-#5");
  TCountingCore* every = d.add("#5", true);
  TCountingCore* other = d.add("#7");
  d.build();

  std::vector<std::string> batch;
  // After this batch channel 5 ends at 4 and channel 6 at 3. That gives single 2*4 = 8, pair
  // 4*10+3 = 43 and twice 3-4 = -1, while every sees all 51 channel-5 values.
  for (int i = 1; i <= 50; ++i) batch.push_back("#5F" + std::to_string(i) + ";");
  batch.push_back("#6F3;");
  batch.push_back("#5F4;");
  receiveBatch(*d.terminal, batch);

  struct Case {
    const char* name;
    TCountingCore* core;
    int count;
    double last;
  };
  const Case cases[] = {
      {"one channel", single, 1, 8},
      {"two channels", pair, 1, 43},
      {"two channels, both triggered often", twice, 1, -1},
      {"every value", every, 51, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.core->Count, c.count);
    EXPECT_EQ(c.core->PendingValue.load(), c.last);
    EXPECT_TRUE(c.core->Changed);
  }
  for (int i = 0; i < 50; ++i) ASSERT_EQ(every->Values[i], i + 1) << i;
  EXPECT_EQ(every->Values[50], 4) << "every value in arrival order";
  EXPECT_EQ(other->Count, 0);
  EXPECT_FALSE(other->Changed);

  // The next batch starts afresh, and outside a batch every message counts.
  receiveBatch(*d.terminal, {"#5F1;", "#5F2;"});
  // The second batch adds one recalculation for single, with channel 5 at 2, so 2*2 = 4. The two
  // messages outside any batch then add one each, which brings Count to 4.
  EXPECT_EQ(single->Count, 2);
  EXPECT_EQ(single->PendingValue.load(), 4);
  bool forwarded = false;
  d.terminal->Decoder("#5F3;", forwarded);
  d.terminal->Decoder("#5F5;", forwarded);
  EXPECT_EQ(single->Count, 4);
}

// Batching leaves what the terminal view is told alone: a message is marked
// forwarded when an instrument reads its channel, whether or not its formula
// was recalculated yet.
TEST(TRecalc, aBatchKeepsTheForwardedMarks) {
  TBatchDashboard d;
  d.add("#5");
  d.build();
  std::scoped_lock lock(d.terminal->DecodeLock);
  d.terminal->BeginBatch();
  const std::pair<const char*, bool> cases[] = {{"#5F1;", true}, {"#6F1;", false}, {"#5F2;", true}};
  for (const auto& [message, want] : cases) {
    // forwarded starts at the opposite of the expected value, so a Decoder that never writes it
    // fails the check.
    bool forwarded = !want;
    d.terminal->Decoder(message, forwarded);
    EXPECT_EQ(forwarded, want) << message;
  }
  d.terminal->EndBatch();
  // Three messages were decoded, but the one formula ran once, at EndBatch.
  EXPECT_EQ(d.cores[0]->Count, 1);
}

TEST(TRecalc, batchesAllocateNothing) {
  TBatchDashboard d;
  for (int i = 0; i < 20; ++i) d.add("#5*" + std::to_string(i) + "+#6");
  d.add("#5", true);
  d.build();
  std::vector<std::string> batch;
  // Messages alternate between channels 5 and 6, with values written as "i,5". The last channel-5
  // message carries 98.5 and the last channel-6 message carries 99.5.
  for (int i = 0; i < 100; ++i) batch.push_back("#" + std::to_string(5 + i % 2) + "F" + std::to_string(i) + ",5;");
  // This first batch is not counted, so any one-time setup during the first batch does not count
  // against the zero below.
  receiveBatch(*d.terminal, batch);

  const long before = AllocationCount();
  for (int round = 0; round < 100; ++round) receiveBatch(*d.terminal, batch);
  EXPECT_EQ(AllocationCount() - before, 0);
  // cores[3] is "#5*3+#6". It is recalculated once per batch, 1 + 100 = 101 times, ending at
  // 98.5*3 + 99.5.
  EXPECT_EQ(d.cores[3]->Count, 101);
  EXPECT_EQ(d.cores[3]->PendingValue.load(), 98.5 * 3 + 99.5);
}
