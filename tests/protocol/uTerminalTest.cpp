/*
 * Checks TTerminal's decoder, which takes one framed candidate "#<channel><type><payload>;",
 * stores an F number as the channel's Value or an S text as its Text, and then tells each
 * instrument AddTrigger tied to that channel through the client. Decoder returns whether it
 * understood the candidate and sets its flag argument to whether anything was told; a refused
 * candidate leaves channels and client untouched. Channel 0 goes to the client's console while it
 * is active. The last test runs a long framed stream through TStreamFramer and the decoder and
 * counts heap allocations.
 */
#include "protocol/uTerminal.h"

#include "AllocationCounter.h"
#include "RecordingClient.h"
#include "protocol/uConvert.h"
#include "protocol/uFraming.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Calls = std::vector<std::string>;

// A terminal with instruments 0 and 1 reading channel 5, instrument 2 reading
// channel 999, and nothing on channel 7.
class TTerminalTest : public ::testing::Test {
 protected:
  // A fresh terminal per test; instruments 0 and 1 are added to channel 5 in that order, which is
  // the order their calls are expected in.
  void SetUp() override {
    terminal = std::make_unique<TTerminal>();
    terminal->SetClient(&client);
    terminal->AddTrigger(5, fakeInstrument(0));
    terminal->AddTrigger(5, fakeInstrument(1));
    terminal->AddTrigger(999, fakeInstrument(2));
  }
  // Returns the forwarded flag and keeps the decoder's own result in understood, so each test
  // checks both.
  bool decode(std::string_view msg) {
    bool forwarded = !expectedDefault;
    understood = terminal->Decoder(msg, forwarded);
    return forwarded;
  }

  RecordingClient client{{fakeInstrument(0), fakeInstrument(1), fakeInstrument(2)}};
  std::unique_ptr<TTerminal> terminal;
  bool expectedDefault = false;
  bool understood = false;  // the decoder's answer for the last message
};

}  // namespace

TEST_F(TTerminalTest, numberMessagesSetTheValueAndRecalculateReaders) {
  struct Case {
    std::string_view msg;
    int channel;
    double value;
    bool forwarded;
    Calls calls;
  };
  const Case kCases[] = {
      {"#5F12;", 5, 12, true, {"C:0", "C:1"}},
      {"#5F12,3;", 5, 12.3, true, {"C:0", "C:1"}},
      {"#5F12.3;", 5, 12.3, true, {"C:0", "C:1"}},
      {"#05F1;", 5, 1, true, {"C:0", "C:1"}},
      {"#005F1;", 5, 1, true, {"C:0", "C:1"}},
      {"#5F -1,5e3 ;", 5, -1500, true, {"C:0", "C:1"}},
      {"#999F1;", 999, 1, true, {"C:2"}},
      {"#7F3;", 7, 3, false, {}},
      {"#1F10;", 1, 10, false, {}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.msg);
    client.calls.clear();
    // -99 beforehand shows that the decoder wrote the value, also for channels 7 and 1, which no
    // instrument reads.
    terminal->Channels[c.channel].Value = -99;
    EXPECT_EQ(decode(c.msg), c.forwarded);
    EXPECT_TRUE(understood) << "a message, whether or not an instrument reads it";
    // Decimal comma or point, leading zeros on the channel, blanks around the number and an
    // exponent are accepted: " -1,5e3 " gives -1500.
    EXPECT_EQ(terminal->Channels[c.channel].Value, c.value);
    EXPECT_EQ(client.calls, c.calls);
  }
}

TEST_F(TTerminalTest, malformedCandidatesChangeNothing) {
  // Among them: no hash or semicolon, text outside them, a channel over 999 or with a sign, blank
  // or letter, a lower-case or unknown type letter, a missing, non-finite, hex or overflowing
  // number, two commas, and a second message inside.
  constexpr std::string_view kCases[] = {
      "",          "#",          ";",         "#;",        "5F1;",      "#5F1",       "#5F1; ",
      " #5F1;",    "#1000F1;",   "#5f12;",    "#5X12;",    "#5F;",      "#5Fabc;",    "#5F1,2,3;",
      "#F1;",      "#FF1;",      "#-5F1;",    "#+5F1;",    "# 5F1;",    "#5 F1;",     "#a5F1;",
      "#5Finf;",   "#5Fnan;",   "#5F0x10;",  "#5F1e999;", "#5F1 2;",   "#5s1;",      "#0f1;",
      "#5F#6F1;",  "#12345S1;",
  };
  // Non-default contents and an active console, so any write caused by a refused candidate would
  // show.
  terminal->Channels[5].Value = 7;
  terminal->Channels[5].Text = "alt";
  client.consoleActive = true;
  for (auto msg : kCases) {
    SCOPED_TRACE(msg);
    expectedDefault = true;  // the decoder must clear the flag itself
    EXPECT_FALSE(decode(msg));
    EXPECT_FALSE(understood) << "counted as not understood";
  }
  EXPECT_EQ(terminal->Channels[5].Value, 7);
  EXPECT_EQ(terminal->Channels[5].Text, "alt");
  EXPECT_TRUE(client.calls.empty());
  // Every channel but 5 is still 0, so "#5F#6F1;" did not reach channel 6 either.
  for (const TKanal& channel : terminal->Channels) EXPECT_TRUE(channel.Value == 0 || &channel == &terminal->Channels[5]);
}

TEST_F(TTerminalTest, stringMessagesSetTheTextAndNotifyReaders) {
  struct Case {
    std::string_view msg;
    int channel;
    std::string_view text;
    bool forwarded;
    Calls calls;
  };
  // Everything between the S and the ';' is the text, blanks and a '#' included; channel 25 stores
  // it though nobody reads it, so the flag stays false.
  const Case kCases[] = {
      {"#5SEins;", 5, "Eins", true, {"S:0", "S:1"}},
      {"#5S;", 5, "", true, {"S:0", "S:1"}},
      {"#5S  zwei Worte ;", 5, "  zwei Worte ", true, {"S:0", "S:1"}},
      {"#5S#6F1,5;", 5, "#6F1,5", true, {"S:0", "S:1"}},
      {"#25STest;", 25, "Test", false, {}},
      {"#999SF;", 999, "F", true, {"S:2"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.msg);
    client.calls.clear();
    terminal->Channels[c.channel].Text = "alt";
    EXPECT_EQ(decode(c.msg), c.forwarded);
    EXPECT_TRUE(understood);
    EXPECT_EQ(terminal->Channels[c.channel].Text, c.text);
    EXPECT_EQ(client.calls, c.calls);
  }
}

TEST_F(TTerminalTest, numberAndTextOfAChannelLiveSideBySide) {
  // Value and Text are separate fields: a later number leaves the text as it was.
  decode("#5F12,5;");
  decode("#5SEins;");
  decode("#5F13;");
  EXPECT_EQ(terminal->Channels[5].Value, 13);
  EXPECT_EQ(terminal->Channels[5].Text, "Eins");
}

TEST_F(TTerminalTest, channelZeroGoesToTheActiveConsoleOnly) {
  // Though instrument 0 now reads channel 0, only console writes are expected; they carry the type
  // letter and payload without '#', channel and ';'.
  terminal->AddTrigger(0, fakeInstrument(0));
  client.consoleActive = true;
  EXPECT_TRUE(decode("#0F12,3;"));
  EXPECT_TRUE(decode("#0SEins\\n;"));
  EXPECT_TRUE(decode("#000S;"));
  EXPECT_EQ(client.calls, (Calls{"W:F12,3", "W:SEins\\n", "W:S"}));

  client.calls.clear();
  client.consoleActive = false;
  // With the console off nothing is written and the flag stays false, though the message is
  // understood.
  EXPECT_FALSE(decode("#0F12,3;"));
  EXPECT_FALSE(decode("#0SEins;"));
  EXPECT_TRUE(understood) << "console text with the console off is still a message";
  EXPECT_TRUE(client.calls.empty());
  EXPECT_EQ(terminal->Channels[0].Value, 0);
  EXPECT_EQ(terminal->Channels[0].Text, "");
}

TEST_F(TTerminalTest, worksWithoutAClient) {
  // Without a client the values are still stored, but nothing can be forwarded.
  terminal->SetClient(nullptr);
  EXPECT_FALSE(decode("#5F2;"));
  EXPECT_FALSE(decode("#5SZwei;"));
  EXPECT_FALSE(decode("#0SKonsole;"));
  EXPECT_EQ(terminal->Channels[5].Value, 2);
  EXPECT_EQ(terminal->Channels[5].Text, "Zwei");
}

TEST_F(TTerminalTest, refusesTextsLongerThanAMessage) {
  // 3 + 251 + 1 = 255 characters, the most a candidate holds; one text character more is refused
  // and the stored text stays at 251.
  const std::string longest = "#5S" + std::string(251, 'x') + ";";
  ASSERT_EQ(longest.size(), 255u);
  EXPECT_TRUE(decode(longest));
  EXPECT_EQ(terminal->Channels[5].Text.size(), 251u);
  const std::string tooLong = "#5S" + std::string(252, 'y') + ";";
  EXPECT_FALSE(decode(tooLong));
  EXPECT_EQ(terminal->Channels[5].Text.size(), 251u);
}

TEST_F(TTerminalTest, addTriggerKeepsEachInstrumentOnceAndIgnoresBadChannels) {
  // Instrument 0 already reads channel 5 and is not added twice, instrument 2 joins as third;
  // channels -1 and 1000 lie outside 0..999, and a null instrument is ignored.
  terminal->AddTrigger(5, fakeInstrument(0));
  terminal->AddTrigger(5, fakeInstrument(2));
  terminal->AddTrigger(-1, fakeInstrument(0));
  terminal->AddTrigger(1000, fakeInstrument(0));
  terminal->AddTrigger(6, nullptr);
  ASSERT_EQ(terminal->Channels[5].Triggers.Count(), 3);
  EXPECT_EQ(terminal->Channels[5].Triggers[2], fakeInstrument(2));
  EXPECT_EQ(terminal->Channels[6].Triggers.Count(), 0);
  decode("#5F1;");
  EXPECT_EQ(client.calls, (Calls{"C:0", "C:1", "C:2"}));
}

TEST_F(TTerminalTest, clearTriggersKeepsValuesAndClearChannelsKeepsTexts) {
  decode("#5F4;");
  decode("#5SVier;");
  // ClearTriggers drops only the readers: the value 4 stays, and a new number reaches nobody.
  terminal->ClearTriggers();
  EXPECT_EQ(terminal->Channels[5].Triggers.Count(), 0);
  EXPECT_EQ(terminal->Channels[5].Value, 4);
  client.calls.clear();
  EXPECT_FALSE(decode("#5F5;"));
  EXPECT_TRUE(client.calls.empty());

  terminal->AddTrigger(5, fakeInstrument(0));
  // ClearChannels zeroes values and drops triggers but keeps texts.
  terminal->ClearChannels();
  EXPECT_EQ(terminal->Channels[5].Value, 0);
  EXPECT_EQ(terminal->Channels[5].Text, "Vier");
  EXPECT_EQ(terminal->Channels[5].Triggers.Count(), 0);
}

namespace {

// Does what the receive path asks of an instrument without allocating.
class CountingClient : public TDecoderClient {
 public:
  void Calculate(TElementCore*) override { ++calculated; }
  void StringInput(TElementCore*) override { ++strings; }
  bool ConsoleActive() const override { return true; }
  void ConsoleWrite(std::string_view) override { ++console; }
  int calculated = 0;
  int strings = 0;
  int console = 0;
};

}  // namespace

TEST(TTerminal, burstOfFramedMessagesAllocatesNothing) {
  // Built before counting: the stream, the terminal and its trigger lists.
  std::string stream;
  // Channels cycle through 0..999; each default case adds two candidates, the second refused, so
  // 7500 + 2 × 2500 = 12500 candidates.
  for (int i = 0; i < 10000; ++i) {
    const int channel = i % 1000;
    switch (i % 4) {
      case 0: stream += "#" + std::to_string(channel) + "F" + std::to_string(i) + ",25;"; break;
      case 1: stream += "noise\r\n#" + std::to_string(channel) + "S" + std::string(i % 200, 'x') + ";"; break;
      case 2: stream += "#" + std::to_string(channel) + "F-1,5e-3 ;"; break;
      default: stream += "#05SEins;#5Fkaputt;"; break;
    }
  }
  auto terminal = std::make_unique<TTerminal>();
  CountingClient client;
  terminal->SetClient(&client);
  // Every third channel, 0 included, gets one of the three instruments.
  for (int ch = 0; ch < 1000; ch += 3) terminal->AddTrigger(ch, fakeInstrument(ch % 3));
  TStreamFramer framer;

  {
    // The counter must see allocations at all, or a zero below proves nothing.
    const long probeBefore = AllocationCount();
    // This copy must allocate, or a counter that sees nothing would pass the zero check below.
    const std::string probe = stream.substr(0, 100);
    ASSERT_GT(AllocationCount(), probeBefore);
    ASSERT_EQ(probe.size(), 100u);
  }

  int candidates = 0;
  const long before = AllocationCount();
  // Only Feed, Candidate and Decoder run in the counted span, plus one RealToChars into a stack
  // buffer.
  for (char c : stream) {
    char echo = 0;
    if (framer.Feed(c, echo)) {
      bool forwarded = false;
      terminal->Decoder(framer.Candidate(), forwarded);
      ++candidates;
    }
  }
  bool ok = false;
  char text[40];
  RealToChars(terminal->Channels[4].Value, text, ok);
  const long allocations = AllocationCount() - before;

  EXPECT_EQ(allocations, 0);
  EXPECT_EQ(candidates, 12500);
  EXPECT_GT(client.calculated, 0);
  EXPECT_GT(client.strings, 0);
  EXPECT_GT(client.console, 0);
  // The last entry, i = 9999, is the default case, so "#05SEins;" is the last text written to
  // channel 5.
  EXPECT_EQ(terminal->Channels[5].Text, "Eins");
}
