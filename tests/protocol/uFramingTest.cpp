/*
 * Checks the two framers that cut candidates of the form "#...;" out of received bytes.
 * TStreamFramer is fed one byte at a time and keeps a half-collected candidate across reads.
 * TDatagramFramer frames each datagram by itself and reports echo, candidates and datagram ends
 * through a listener. Both turn control characters into blanks, keep high bytes and hand on a run
 * of 255 characters even without its ';'. Both count runs of text outside messages, which the
 * caller collects with TakeStrayRuns; refusing a malformed candidate is left to the decoder.
 */
#include "protocol/uFraming.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Texts = std::vector<std::string>;

// Feeds the chunks one byte at a time, as the serial thread reads them, and
// stops the receiver at the end when asked to.
struct StreamRun {
  // Each candidate in the order Feed reported it complete, plus the one Stop closes when asked to.
  Texts candidates;
  // One character per fed byte, in feed order, so it is as long as all chunks together.
  std::string echo;
  int strays = 0;  // runs of text outside messages, taken after each chunk
};

// Framer and counts live only for this call, so every case starts from an empty framer.
StreamRun feedStream(const std::vector<std::string>& chunks, bool stopAtEnd = false) {
  TStreamFramer framer;
  StreamRun run;
  for (const std::string& chunk : chunks) {
    for (char c : chunk) {
      char e = 0;
      // Feed writes the echo of every byte into e, and a true result is the only moment Candidate
      // is read here.
      if (framer.Feed(c, e)) run.candidates.emplace_back(framer.Candidate());
      run.echo.push_back(e);
    }
    // Taken after every chunk, as between reads, yet a run that spans reads must still count once
    // (see the split case below).
    run.strays += framer.TakeStrayRuns();
  }
  if (stopAtEnd && framer.Stop()) run.candidates.emplace_back(framer.Candidate());
  return run;
}

// Records what Frame reports, writing a backslash into the echo at each datagram end so tests can
// see where datagrams met.
class Recorder : public TDatagramFramer::Listener {
 public:
  void Echo(char c) override { echo.push_back(c); }
  void Candidate(std::string_view m) override { candidates.emplace_back(m); }
  void DatagramEnd() override { echo.push_back('\\'); }
  Texts candidates;
  std::string echo;
};

// One framer and one recorder serve all datagrams in order; echo and stray count are handed back
// only when the caller passes somewhere to put them.
Texts frameDatagrams(const std::vector<std::string>& datagrams, std::string* echo = nullptr, int* strays = nullptr) {
  TDatagramFramer framer;
  Recorder recorder;
  int taken = 0;
  for (const std::string& d : datagrams) {
    framer.Frame(d, recorder);
    taken += framer.TakeStrayRuns();
  }
  if (echo) *echo = recorder.echo;
  if (strays) *strays = taken;
  return recorder.candidates;
}

}  // namespace

TEST(TStreamFramer, cutsCandidatesOutOfSplitAndGluedChunks) {
  struct Case {
    const char* name;
    std::vector<std::string> chunks;
    Texts want;
  };
  // 300 characters from '#' and no ';': the first 255 are handed on, the other 45 'a's are
  // skipped, and the '#' of "#7F7;" starts a new candidate.
  const std::string run300 = "#" + std::string(299, 'a');
  const Case kCases[] = {
      {"one message", {"#5F12,3;"}, {"#5F12,3;"}},
      {"split everywhere", {"#", "5", "F1", "2,", "3", ";"}, {"#5F12,3;"}},
      {"glued", {"#1F1;#2F2;#3SDrei;"}, {"#1F1;", "#2F2;", "#3SDrei;"}},
      {"noise around", {"xx;yy#1F1;zz;", "q#2F2", ";tail"}, {"#1F1;", "#2F2;"}},
      {"rest without hash skipped", {"#5SA;B;"}, {"#5SA;"}},
      {"second hash collected", {"#5F1#6F2;"}, {"#5F1#6F2;"}},
      {"control characters become blanks", {"#5SA\rB\n;\x01"}, {"#5SA B ;"}},
      {"high bytes are characters", {"#5S\xE4\xFC;"}, {"#5S\xE4\xFC;"}},
      {"nothing without hash", {"5F1;;;\r\n"}, {}},
      {"run of 255 handed on, next hash starts anew",
       {run300.substr(0, 100), run300.substr(100) + "#7F7;"},
       {run300.substr(0, 255), "#7F7;"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(feedStream(c.chunks).candidates, c.want);
  }
}

TEST(TStreamFramer, handsOnA255CharacterRunEvenIfItsLastCharacterIsASemicolon) {
  // 3 + 251 + 1 = 255 characters with the ';' as the 255th, so it closes normally and is kept.
  const std::string exact = "#5S" + std::string(251, 'x') + ";";
  // 3 + 252 = 255 characters without ';': handed on when full, so the ';' after it closes nothing
  // and "#1F1;" is framed by itself.
  const std::string over = "#5S" + std::string(252, 'x');
  EXPECT_EQ(feedStream({exact}).candidates, Texts{exact});
  EXPECT_EQ(feedStream({over + ";#1F1;"}).candidates, (Texts{over, "#1F1;"}));
}

// Text that is no message counts once per run, however the reads split it;
// what the decoder sees (a refused candidate) is its to count, not the
// framer's, and blanks between messages are no text.
TEST(TStreamFramer, countsEachRunOfTextOutsideMessagesOnce) {
  struct Case {
    const char* name;
    std::vector<std::string> chunks;
    int strays;
  };
  // 3 + 300 + 1 = 304 characters: the first 255 become a candidate, and the 49 after them are not
  // counted as stray text.
  const std::string over = "#5S" + std::string(300, 'x') + ";";
  const Case kCases[] = {
      {"junk without hash", {"5F1"}, 1},
      {"garbage with semicolon", {"garbage;"}, 1},
      {"one run split over reads", {"gar", "ba", "ge;", "#1F1;"}, 1},
      {"one run per gap", {"#1F1;xx#2F2;yy"}, 2},
      {"blanks inside a run", {"#1F1; a b ;#2F2;"}, 1},
      {"second semicolon", {"#1F1;;"}, 1},
      {"line ends and blanks are no text", {"#1F1;\r\n", " \t#2F2; \x01"}, 0},
      {"message split over reads", {"#1F", "1", ";"}, 0},
      {"bad type letter is the decoder's", {"#5X1;"}, 0},
      {"overlong message and its rest count as one candidate", {over, "#1F1;"}, 0},
      {"nothing", {}, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(feedStream(c.chunks).strays, c.strays);
  }
}

TEST(TStreamFramer, echoesEveryByteWithControlCharactersAsBlanks) {
  // Nine bytes in, nine characters out: carriage return, line feed and tab each echo as one blank.
  EXPECT_EQ(feedStream({"a\r\n#1F1;\t"}).echo, "a  #1F1; ");
}

TEST(TStreamFramer, stopClosesTheCandidateBeingCollected) {
  // Stop closes "#5F12" by adding the ';' it lacks.
  EXPECT_EQ(feedStream({"#5F12"}, true).candidates, Texts{"#5F12;"});
  // A candidate already handed on is not handed on again, and noise after it opens nothing for
  // Stop to close.
  EXPECT_EQ(feedStream({"#5F12;", "noise"}, true).candidates, Texts{"#5F12;"});
  EXPECT_EQ(feedStream({"#5F12;"}, true).candidates, Texts{"#5F12;"});
  EXPECT_EQ(feedStream({}, true).candidates, Texts{});
  // '#' plus 254 characters is the full 255.
  const std::string full = "#" + std::string(254, 'z');
  EXPECT_EQ(feedStream({full}, true).candidates, Texts{full}) << "already handed on when full";
  // 254 characters: Stop adds the ';' and the candidate reaches exactly 255.
  const std::string almost = "#" + std::string(253, 'z');
  EXPECT_EQ(feedStream({almost}, true).candidates, Texts{almost + ";"});
}

TEST(TStreamFramer, resetForgetsAHalfCollectedCandidate) {
  TStreamFramer framer;
  char e = 0;
  // "#5F1" without its ';' leaves a candidate open.
  for (char c : std::string("#5F1")) framer.Feed(c, e);
  EXPECT_TRUE(framer.Collecting());
  framer.Reset();
  EXPECT_FALSE(framer.Collecting());
  // After Reset there is nothing for Stop to close, so it returns false.
  EXPECT_FALSE(framer.Stop());
}

TEST(TDatagramFramer, framesEachDatagramByItself) {
  struct Case {
    const char* name;
    std::vector<std::string> datagrams;
    Texts want;
  };
  // 3 + 297 + 1 = 301 characters: cut after 255, the rest up to its ';' gives no candidate, and
  // "#3F3;" is framed next.
  const std::string run300 = "#5S" + std::string(297, 'b') + ";";
  const Case kCases[] = {
      {"two in one", {"#1F1;#2F2;"}, {"#1F1;", "#2F2;"}},
      {"never across datagrams", {"#1F1", "0;"}, {}},
      {"unclosed tail dropped", {"#1F1;#2F2"}, {"#1F1;"}},
      {"noise ignored", {"abc#1F1;def;"}, {"#1F1;"}},
      {"second hash inside", {"#1F#2F2;"}, {"#1F#2F2;"}},
      {"control characters", {"#5SA\r\nB;"}, {"#5SA  B;"}},
      {"high bytes", {"#5S\xFF\x80;"}, {"#5S\xFF\x80;"}},
      {"long run cut to 255", {run300 + "#3F3;"}, {run300.substr(0, 255), "#3F3;"}},
      {"empty datagram", {""}, {}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(frameDatagrams(c.datagrams), c.want);
  }
}

TEST(TDatagramFramer, echoesEveryByteAndMarksTheDatagramEnd) {
  std::string echo;
  // The '\r' echoes as a blank, and a backslash follows each of the two datagrams, the one holding
  // only 'x' included.
  frameDatagrams({"#1F1;\r", "x"}, &echo);
  EXPECT_EQ(echo, "#1F1; \\x\\");
}

// Each datagram by itself: text outside "#...;" counts once per run, and a
// run the datagram's end cuts off counts once, however long.
TEST(TDatagramFramer, countsRunsThatAreNoMessage) {
  struct Case {
    const char* name;
    std::vector<std::string> datagrams;
    int strays;
  };
  // 303 characters and no ';': alone it is one stray run, while with a ';' after it the case
  // counts no stray run.
  const std::string longRun = "#5S" + std::string(300, 'b');
  const Case kCases[] = {
      {"junk without hash", {"hallo"}, 1},
      {"garbage with semicolon", {"garbage;"}, 1},
      {"junk around a message", {"junk#3SDrei;junk"}, 2},
      {"tail cut by the datagram", {"#1F1;#2F"}, 1},
      {"message across datagrams", {"#1F1", "0;"}, 2},
      {"overlong run without end", {longRun}, 1},
      {"overlong run with end is the decoder's", {longRun + ";"}, 0},
      {"bad type letter is the decoder's", {"#5X1;"}, 0},
      {"junk in each datagram", {"x", "x"}, 2},
      {"line end after a message", {"#1F1;\r\n", "#2F2; "}, 0},
      {"empty datagram", {""}, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // Starts at -1 so the check fails if frameDatagrams never wrote the count.
    int strays = -1;
    frameDatagrams(c.datagrams, nullptr, &strays);
    EXPECT_EQ(strays, c.strays);
  }
}
