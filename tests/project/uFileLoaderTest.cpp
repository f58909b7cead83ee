/*
 * Exercises the project loader and its savers through a FakeProject, whose sets and objects come
 * from FakeObjects.h. Text goes in through LoadFromBytes or LoadProject. Objects are then found by
 * type with All<T>, changed, and written back with SaveText, SaveToStream or SaveProject, so each
 * test can compare bytes or values. Helpers at the top read and write files, give each test a
 * directory of its own, and fix the decimal separator for a scope. The tests cover line ends, the
 * value form of each entry kind, how section and key lines are matched, and the caps on outside
 * input. They also check ReadProjectFile and WriteProjectFile, including runs as another user and
 * on a full tmpfs in a forked child.
 */
#include "project/uFileLoader.h"
#include "project/uFileReplace.h"

#include "FakeObjects.h"
#include "protocol/uConvert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <optional>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string readFile(const fs::path& p) {
  // Binary mode keeps CR LF pairs as they are, so tests can compare saved files byte for byte.
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void writeFile(const fs::path& p, std::string_view bytes) {
  // Creates or truncates the file; binary mode writes the bytes with no line-end translation.
  std::ofstream out(p, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Reads the fixture again on each call; the first test asserts that it is not empty, since an
// empty fixture would make every comparison against it pass trivially.
std::string workedExample() { return readFile(fs::path(PROJECT_TEST_DATA) / "worked_example.pult"); }

// A fresh directory of its own per test, removed afterwards.
struct TempDir {
  TempDir() {
    static int counter = 0;
    // The process id keeps parallel test processes apart, and the static counter keeps tests
    // within one process apart, e.g. "pultora_project_4242_0", then "_1".
    path = fs::temp_directory_path() /
           ("pultora_project_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    // Clears a leftover from an earlier run that happened to get the same process id.
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~TempDir() {
    std::error_code ec;
    // Some tests make the directory read-only, and remove_all needs write and search rights on it
    // to delete its entries, so owner rights are added back first. The error_code overloads keep
    // the destructor from throwing.
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path, ec);
  }
  // directory_iterator gives no fixed order, so callers that expect more than one name sort the
  // result first.
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(path)) out.push_back(e.path().filename().string());
    return out;
  }
  fs::path path;
};

struct SeparatorGuard {
  // Remembers the current separator and restores it in the destructor, so a failing assertion
  // inside the scope cannot leak the setting into later tests.
  explicit SeparatorGuard(char c) : old(DecimalSeparator()) { SetDecimalSeparator(c); }
  ~SeparatorGuard() { SetDecimalSeparator(old); }
  char old;
};

// Loads `body` as one section of `section` and returns the single object it made.
template <class T>
T* loadOne(FakeProject& p, std::string_view section, std::string_view body) {
  // The section name is joined to the body with a bare LF. The result is nullptr unless exactly
  // one T exists, so callers assert on it before use.
  p.Loader.LoadFromBytes(std::string(section) + "\n" + std::string(body));
  auto all = p.All<T>();
  return all.size() == 1 ? all[0] : nullptr;
}

}  // namespace

// ---------------------------------------------------------------- whole files

TEST(TFileLoad, workedExampleLoadsAndSavesByteIdentical) {
  const std::string text = workedExample();
  ASSERT_FALSE(text.empty());
  FakeProject p;
  const TFLLoadStats stats = p.Loader.LoadFromBytes(text);
  // The fixture is expected to hold three sections: one COM port, one UDP port and one button,
  // checked one by one below.
  EXPECT_EQ(stats.Objects, 3u);

  ASSERT_EQ(p.All<FakeComPort>().size(), 1u);
  ASSERT_EQ(p.All<FakeUdpPort>().size(), 1u);
  ASSERT_EQ(p.All<FakeButton>().size(), 1u);
  const FakeButton& b = *p.All<FakeButton>()[0];
  EXPECT_EQ(b.Denom(), "Start");
  EXPECT_EQ(b.Source(), "#5");
  EXPECT_TRUE(b.ShowDenom());
  EXPECT_FALSE(b.ShowSource());
  EXPECT_EQ(b.Left(), 16);
  EXPECT_EQ(b.Top(), 24);
  EXPECT_TRUE(b.DoubleNotify());
  // Font fields in constructor order: name, size, color, then the bold, italic, strikeout and
  // underline flags.
  EXPECT_EQ(b.Font(), (TFLFont{"Segoe UI", 10, 0, true, false, false, false}));
  EXPECT_EQ(b.FrameColor(), 0x00808080u);
  // After loading, the loader's CurrentObject is expected to be the button.
  EXPECT_EQ(p.Loader.CurrentObject, static_cast<const TFLObject*>(&b));

  // An unchanged project must save back to exactly the bytes it was read from, including its CR LF
  // line ends.
  EXPECT_EQ(p.SaveText(), text);
}

TEST(TFileLoad, projectFileRoundTripThroughDisk) {
  TempDir dir;
  const fs::path file = dir.path / "demo.pult";
  writeFile(file, workedExample());

  FakeProject p;
  int hidden = 0;
  // BeforeLoad is expected to run once for each LoadProject.
  p.Loader.BeforeLoad = [&] { ++hidden; };
  p.Loader.ProjectFileName = file.string();
  ASSERT_TRUE(p.Loader.LoadProject());
  EXPECT_EQ(hidden, 1);
  EXPECT_EQ(p.Items.size(), 3u);

  p.All<FakeButton>()[0]->SetDenom("Stop");
  ASSERT_TRUE(p.Loader.SaveProject(p.Ports(), p.Instruments()));
  const std::string saved = readFile(file);
  // The changed value is written between CR LF line ends, in the file's usual form.
  EXPECT_NE(saved.find("\r\ndenom \"Stop\"\r\n"), std::string::npos);
  // Saving goes through a temporary file, which must be gone once SaveProject returns true.
  EXPECT_EQ(dir.names(), std::vector<std::string>{"demo.pult"});  // no temporary file left
}

TEST(TFileLoad, emptyInputCreatesNothing) {
  FakeProject p;
  EXPECT_EQ(p.Loader.LoadFromBytes("").Objects, 0u);
  EXPECT_TRUE(p.Items.empty());
  EXPECT_EQ(p.SaveText(), "");
}

TEST(TFileLoad, missingOrNonRegularFileFailsToLoad) {
  TempDir dir;
  FakeProject p;
  p.Loader.ProjectFileName = (dir.path / "nothing.pult").string();
  EXPECT_FALSE(p.Loader.LoadProject());
  // A directory path is expected to fail just as a missing file does.
  p.Loader.ProjectFileName = dir.path.string();
  EXPECT_FALSE(p.Loader.LoadProject());
  // A character device is not a regular file. Loading must fail rather than read forever looking
  // for a line end.
  p.Loader.ProjectFileName = "/dev/zero";  // endless bytes without a line end
  EXPECT_FALSE(p.Loader.LoadProject());
  p.Loader.ProjectFileName.clear();
  // An empty file name fails too, and none of the failed attempts may create an object.
  EXPECT_FALSE(p.Loader.LoadProject());
  EXPECT_TRUE(p.Items.empty());
}

TEST(TFileLoad, everyLineEndIsRead) {
  // The fixture uses CR LF; each pass rewrites it with one kind of line end. Saving always writes
  // CR LF, so every pass must give back the original text.
  for (std::string_view end : {"\r\n", "\n", "\r"}) {
    SCOPED_TRACE(testing::PrintToString(std::string(end)));
    std::string text = workedExample();
    std::string converted;
    for (std::size_t i = 0; i < text.size(); ++i) {
      // Bounds are checked before looking at the next byte. A lone CR, or a CR as the very last
      // byte, is copied unchanged.
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
        converted += end;
        ++i;
      } else {
        converted += text[i];
      }
    }
    FakeProject p;
    p.Loader.LoadFromBytes(converted);
    EXPECT_EQ(p.SaveText(), text);
  }
}

TEST(TFileLoad, lastLineWithoutEndIsRead) {
  FakeProject p;
  // The body has no line end at all, yet its last line must still be applied.
  FakeButton* b = loadOne<FakeButton>(p, "PXBUTTON", "framewidth 9");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->FrameWidthValue(), 9);
}

TEST(TFileLoad, crLfSplitAcrossReadChunksIsOneLineEnd) {
  // The reader works in 64 KiB chunks: put the CR as the last byte of the
  // first chunk and the LF as the first byte of the second.
  constexpr std::size_t kChunk = 64 * 1024;
  const std::string head = "PXBUTTON\r\ndenom \"";
  // head is 17 bytes, so 65517 'a's follow. That puts the closing quote at index 65534, the CR at
  // 65535 (the last byte of chunk one) and the LF at 65536.
  const std::string text = head + std::string(kChunk - head.size() - 2, 'a') + "\"\r\nframewidth 3\r\n";
  ASSERT_EQ(text[kChunk - 1], '\r');
  ASSERT_EQ(text[kChunk], '\n');
  FakeProject p;
  p.Loader.LoadFromBytes(text);
  ASSERT_EQ(p.All<FakeButton>().size(), 1u);
  // If the split pair were read as two line ends, an empty line would appear between them;
  // framewidth must still arrive as 3.
  EXPECT_EQ(p.All<FakeButton>()[0]->FrameWidthValue(), 3);
  // Only 32 'a's are expected, not 65517, so the stored denom is cut to 32 characters.
  EXPECT_EQ(p.All<FakeButton>()[0]->Denom(), std::string(32, 'a'));
}

TEST(TFileLoad, trailingBlanksAndControlsAreTrimmedBeforeWriting) {
  FakeProject p;
  p.Loader.LoadFromBytes("PXBUTTON\n");
  FakeButton* b = p.All<FakeButton>()[0];
  // A trailing space, tab and space are set; only "Start" is expected on disk.
  b->SetDenom("Start \t ");
  b->SetSource("");
  const std::string text = p.SaveText();
  EXPECT_NE(text.find("\r\ndenom \"Start\"\r\n"), std::string::npos);
  // An empty text is still written as a pair of quotes, not as the key alone.
  EXPECT_NE(text.find("\r\nsource \"\"\r\n"), std::string::npos);

  FakeProject q;
  q.Loader.LoadFromBytes(text);
  EXPECT_EQ(q.All<FakeButton>()[0]->Denom(), "Start");
}

TEST(TFileLoad, utf8TextSurvivesTrimmingAndRoundTrip) {
  FakeProject p;
  p.Loader.LoadFromBytes("PXBUTTON\n");
  // Trimming must not touch bytes of multibyte UTF-8 characters, which all have the high bit set.
  p.All<FakeButton>()[0]->SetDenom("Drücken ä");
  FakeProject q;
  q.Loader.LoadFromBytes(p.SaveText());
  EXPECT_EQ(q.All<FakeButton>()[0]->Denom(), "Drücken ä");
}

// ---------------------------------------------------------------- entry kinds

TEST(TFileLoad, everyEntryKindRoundTripsInBothDecimalSeparators) {
  for (char sep : {'.', ','}) {
    SCOPED_TRACE(sep);
    // Each pass both writes and reads with one separator; the guard restores the old one when the
    // pass ends.
    SeparatorGuard guard(sep);
    FakeProject p;
    p.Loader.LoadFromBytes("PXMULTITIMECHART\n");
    FakeChart& c = *p.All<FakeChart>()[0];
    c.SetDenom("Temperatur");
    c.Source1 = "#5+2";
    c.Source1Active = true;
    c.SetLeft(7);
    // The largest int32 checks that position values reach the top of their range.
    c.SetTop(2147483647);
    c.YMin = -0.5;
    c.YMax = 1234.5678;
    // A value near the smallest normal double checks that reals keep full precision in both
    // directions.
    c.Tiny = 1.5e-300;
    c.Count = 123456;
    c.Font = {"DejaVu Sans Mono", 14, 0x00123456, true, true, true, true};
    // A color with nearly every bit set checks that all 32 bits survive.
    c.BckGndColor = 0xFFFFFFFE;
    // Zero differs from the default frame width of 6, so a lost value would show.
    c.SetFrameWidth(0);

    const std::string text = p.SaveText();
    // Reals are written with the separator currently set, e.g. "yMin -0,5" in the comma pass.
    EXPECT_NE(text.find(std::string("yMin -0") + sep + "5\r\n"), std::string::npos);
    // The written font form is: a quoted name, a decimal size, color as "$" plus eight hex digits,
    // and style words in the fixed order bold, italic, strikeout, underline.
    EXPECT_NE(text.find("font name=\"DejaVu Sans Mono\" size=14 color=$00123456 "
                        "style=bold,italic,strikeout,underline\r\n"),
              std::string::npos);

    FakeProject q;
    q.Loader.LoadFromBytes(text);
    const FakeChart& d = *q.All<FakeChart>()[0];
    EXPECT_EQ(d.Denom(), "Temperatur");
    EXPECT_EQ(d.Source1, "#5+2");
    EXPECT_TRUE(d.Source1Active);
    EXPECT_EQ(d.Left(), 7);
    EXPECT_EQ(d.Top(), 2147483647);
    EXPECT_DOUBLE_EQ(d.YMin, -0.5);
    EXPECT_DOUBLE_EQ(d.YMax, 1234.5678);
    EXPECT_DOUBLE_EQ(d.Tiny, 1.5e-300);
    EXPECT_EQ(d.Count, 123456);
    EXPECT_EQ(d.Font, c.Font);
    EXPECT_EQ(d.BckGndColor, 0xFFFFFFFEu);
    EXPECT_EQ(d.FrameWidthValue(), 0);
    // Loading and saving again must reproduce the text exactly.
    EXPECT_EQ(q.SaveText(), text);
  }
}

TEST(TFileLoad, realWrittenWithOneSeparatorReadsWithTheOther) {
  std::string written;
  {
    SeparatorGuard guard(',');
    FakeProject p;
    p.Loader.LoadFromBytes("PXMULTITIMECHART\n");
    p.All<FakeChart>()[0]->YMax = 0.5;
    written = p.SaveText();
    // With ',' set, 0.5 is written as "0,5".
    EXPECT_NE(written.find("yMax 0,5\r\n"), std::string::npos);
  }
  SeparatorGuard guard('.');
  FakeProject q;
  // Reading accepts either separator, whatever the program currently uses.
  q.Loader.LoadFromBytes(written);
  EXPECT_DOUBLE_EQ(q.All<FakeChart>()[0]->YMax, 0.5);
}

// Numbers are saved with the separator of the file they came from, so that
// a project saved unchanged stays the same file on a computer of another
// language; a file without fractions writes the program's.
TEST(TFileLoad, numbersAreSavedWithTheSeparatorTheirFileUsed) {
  struct Case {
    const char* name;
    std::string_view body;
    // '\0' stands for "no separator was found in the file", so saving uses the program's current
    // one.
    char want;  // '\0': the program's
  };
  // Only a fraction the loader actually accepts decides the separator. "yMin 3" and "1E-300" have
  // none; "1,2,3" is rejected; denom is a text, not a number; scale is no chart key. In each of
  // those cases the next line, "yMax", decides instead.
  const Case kCases[] = {
      {"comma first", "yMin -0,5\nyMax 2.5\n", ','},
      {"point", "yMin 3\nyMax 2.5\n", '.'},
      {"whole numbers only", "yMin 3\ntiny 1E-300\ncount 5\n", '\0'},
      {"unreadable number passed over", "yMin 1,2,3\nyMax 0.5\n", '.'},
      {"texts are no numbers", "denom \"1,5\"\nyMax 2.5\n", '.'},
      {"unknown key passed over", "scale 1,5\nyMax 2.5\n", '.'},
  };
  for (char program : {',', '.'}) {
    SeparatorGuard guard(program);
    for (const Case& c : kCases) {
      SCOPED_TRACE(std::string(c.name) + " / " + program);
      FakeProject p;
      const TFLLoadStats stats = p.Loader.LoadFromBytes("PXMULTITIMECHART\n" + std::string(c.body));
      // The separator found is reported in the load stats.
      EXPECT_EQ(stats.DecimalSeparator, c.want);
      p.All<FakeChart>()[0]->YMax = 0.25;
      // For example, with want ',' the line expected is "yMax 0,25"; with want '\0' under program
      // '.', it is "yMax 0.25".
      const std::string line = std::string("yMax 0") + (c.want != '\0' ? c.want : program) + "25\r\n";
      EXPECT_NE(p.SaveText().find(line), std::string::npos);
    }
  }
}

TEST(TFileLoad, valueTextsAreAcceptedOrLeaveTheDefault) {
  struct Case {
    std::string_view line;
    bool changed;
  };
  // Chart defaults: count 4, yMax 100, source1Active false, bckGndColor
  // $00FFFFFF, denom "", source1 "#1".
  const Case kCases[] = {
      {"count 12", true},
      {"count 007", true},
      {"count -1", false},
      {"count +1", false},
      {"count  12", false},
      {"count 12 ", false},
      {"count 2147483648", false},
      {"count 99999999999999999999999", false},
      {"count", false},
      {"count ", false},
      {"yMax 1,5", true},
      {"yMax 1.5", true},
      {"yMax 1e3", true},
      {"yMax abc", false},
      {"yMax 1,5,5", false},
      {"yMax 1e999", false},
      {"yMax nan", false},
      {"source1Active true", true},
      {"source1Active truex", true},
      {"source1Active True", false},
      {"source1Active 1", false},
      {"bckGndColor $000000FF", true},
      {"bckGndColor 255", true},
      {"bckGndColor -1", true},
      {"bckGndColor $123456789", false},
      {"bckGndColor $", false},
      {"bckGndColor #FF", false},
      {"denom \"Name\"", true},
      {"denom \"", false},
      {"denom \"Name", false},
      {"denom Name\"", false},
      {"denom", false},
      {"source1 \"\"", true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    FakeProject fresh;
    fresh.Loader.LoadFromBytes("PXMULTITIMECHART\n");
    // A fresh chart's saved text is the baseline. "Changed" means the line made any part of the
    // saved text differ, which is why an empty source1 counts: its default is "#1".
    const std::string defaults = fresh.SaveText();
    FakeProject p;
    p.Loader.LoadFromBytes("PXMULTITIMECHART\n" + std::string(c.line) + "\n");
    EXPECT_EQ(p.SaveText() != defaults, c.changed);
  }
}

TEST(TFileLoad, readValuesMatchTheirTexts) {
  FakeProject p;
  FakeChart* c = loadOne<FakeChart>(p, "PXMULTITIMECHART",
                                    "count 007\nbckGndColor -1\nsource1Active truex\n"
                                    "denom \"a\"b\"\nsource1 \"\"\nyMax 1,25E2\n");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->Count, 7);
  // The color -1 is read as all 32 bits set.
  EXPECT_EQ(c->BckGndColor, 0xFFFFFFFFu);
  EXPECT_TRUE(c->Source1Active);
  // The quote in the middle is kept, because only the first and last quotes delimit the text.
  EXPECT_EQ(c->Denom(), "a\"b");  // what lies between the first and the last quote
  EXPECT_EQ(c->Source1, "");
  // "1,25E2" reads as 1.25 × 10² = 125.
  EXPECT_DOUBLE_EQ(c->YMax, 125);
}

TEST(TFileLoad, negativeIntegersAreWrittenButNotReadBack) {
  FakeProject p;
  p.Loader.LoadFromBytes("PXBUTTON\n");
  p.All<FakeButton>()[0]->SetFrameWidth(-1);
  p.All<FakeButton>()[0]->SetLeft(-5);
  const std::string text = p.SaveText();
  // Writing does not check the sign, so -1 and -5 appear in the file.
  EXPECT_NE(text.find("\r\nframewidth -1\r\n"), std::string::npos);
  EXPECT_NE(text.find("\r\nposition x=-5 y=0\r\n"), std::string::npos);
  FakeProject q;
  q.Loader.LoadFromBytes(text);
  // Reading refuses a sign, so both values stay at their defaults: frame width 6 and left 0.
  EXPECT_EQ(q.All<FakeButton>()[0]->FrameWidthValue(), 6);
  EXPECT_EQ(q.All<FakeButton>()[0]->Left(), 0);
}

TEST(TFLEString, textThatCannotBeQuotedIsWrittenAsKeyAlone) {
  // Each text holds a quote, a CR or an LF. Any of these would end the quotes or the line early.
  for (std::string_view bad : {"say \"hi\"", "two\r\nlines", "line\nPXBUTTON", "cr\rhere"}) {
    SCOPED_TRACE(testing::PrintToString(std::string(bad)));
    FakeProject p;
    p.Loader.LoadFromBytes("PXBUTTON\n");
    p.All<FakeButton>()[0]->SetDenom(std::string(bad));
    const std::string text = p.SaveText();
    // The key is written without a value, so the line after it is the next key.
    EXPECT_NE(text.find("PXBUTTON\r\ndenom\r\nsource"), std::string::npos);
    FakeProject q;
    q.Loader.LoadFromBytes(text);
    // Had "line\nPXBUTTON" been written as is, reading it back would start a second button.
    ASSERT_EQ(q.All<FakeButton>().size(), 1u);  // no section smuggled in through the text
    // A key line with no value leaves the default, which is empty here.
    EXPECT_EQ(q.All<FakeButton>()[0]->Denom(), "");
  }
}

TEST(TFLEIntXY, readingRuleTable) {
  struct Case {
    std::string_view text;
    bool ok;
    int32_t x, y;
  };
  // Rules shown by the table: the first character must be "x". The character after it is not
  // checked. Digits run up to the next non-digit, which may be any single character but must be
  // followed by "y". One more character is skipped, and then digits must follow. Anything after
  // the second run is ignored. Signs and int32 overflow are refused.
  const Case kCases[] = {
      {"x=16 y=24", true, 16, 24},
      {"x=0 y=0", true, 0, 0},
      {"x=5 y=7abc", true, 5, 7},
      {"x=5 y=7 z=9", true, 5, 7},
      {"x=5,y=7", true, 5, 7},          // any separator character
      {"x:5 y:7", true, 5, 7},          // the "=" places are not checked
      {"x=2147483647 y=1", true, 2147483647, 1},
      {"x=-5 y=3", false, 0, 0},
      {"x=5 y=-3", false, 0, 0},
      {"x=5", false, 0, 0},             // ends inside the first run
      {"x=5 ", false, 0, 0},
      {"x=5 y", false, 0, 0},
      {"x=5 y=", false, 0, 0},
      {"x=5 y=a", false, 0, 0},
      {"x=5  y=7", false, 0, 0},        // the separator must be followed by "y"
      {"x= 5 y=7", false, 0, 0},
      {"y=5 x=7", false, 0, 0},
      {"X=5 y=7", false, 0, 0},
      {"x=5 Y=7", false, 0, 0},
      {"x=2147483648 y=1", false, 0, 0},
      {"x=1 y=99999999999999999999", false, 0, 0},
      {"x", false, 0, 0},
      {"", false, 0, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    // Both outputs start at -1, so the failure cases can prove that a refused text writes neither
    // x nor y.
    int32_t x = -1;
    int32_t y = -1;
    EXPECT_EQ(TFLEIntXY::ParseXY(c.text, x, y), c.ok);
    if (c.ok) {
      EXPECT_EQ(x, c.x);
      EXPECT_EQ(y, c.y);
    } else {
      EXPECT_EQ(x, -1);
      EXPECT_EQ(y, -1);
    }
  }
}

TEST(TFLEIntXY, setsXThenYAndNeitherOnFailure) {
  FakeProject p;
  // The first line has a negative y and must set nothing. The second line must set left and then
  // top, in that order, as the setter log shows.
  FakeButton* b = loadOne<FakeButton>(p, "PXBUTTON", "position x=3 y=-4\nposition x=3 y=4\n");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->Log, (std::vector<std::string>{"left", "top"}));
  EXPECT_EQ(b->Left(), 3);
  EXPECT_EQ(b->Top(), 4);
}

TEST(TFLEFont, writtenForm) {
  // Only styles that are set appear, and "style=" is left out entirely when none are set.
  EXPECT_EQ(TFLEFont::FontToText({"Segoe UI", 10, 0, true, false, false, false}),
            "name=\"Segoe UI\" size=10 color=$00000000 style=bold");
  EXPECT_EQ(TFLEFont::FontToText({"A", 8, 0xFF, false, true, false, true}),
            "name=\"A\" size=8 color=$000000FF style=italic,underline");
  EXPECT_EQ(TFLEFont::FontToText({"A", 8, 0, false, false, false, false}), "name=\"A\" size=8 color=$00000000");
  // A name that would break its quotes is left out and reads back as the fresh font's.
  EXPECT_EQ(TFLEFont::FontToText({"a\"b", 8, 0, false, false, false, false}), "name=\"\" size=8 color=$00000000");
}

TEST(TFLEFont, readingRuleTable) {
  const TFLFont fresh;
  struct Case {
    std::string_view text;
    TFLFont want;
  };
  // Builds an expected font from a fresh one with a single change applied.
  const auto with = [&](auto change) {
    TFLFont f = fresh;
    change(f);
    return f;
  };
  // Rules shown by the table: each "key=" is searched for anywhere in the text, and the last
  // occurrence wins. A size counts only when followed by a blank. Style words are split by commas
  // up to the first blank, and unknown words are ignored. A name needs its closing quote, and an
  // empty name leaves the old one. A color takes "$" hex or a decimal.
  const Case kCases[] = {
      {"name=\"Segoe UI\" size=10 color=$00000000 style=bold",
       {"Segoe UI", 10, 0, true, false, false, false}},
      {"name=\"Arial\" size=12 color=$000000FF", {"Arial", 12, 0xFF, false, false, false, false}},
      {"style=italic,bold", with([](TFLFont& f) { f.Bold = f.Italic = true; })},
      {"style=underline,strikeout,heavy", with([](TFLFont& f) { f.Underline = f.StrikeOut = true; })},
      {"style=bold underline", with([](TFLFont& f) { f.Bold = true; })},  // words end at the blank
      {"name=\"Arial size=3", with([](TFLFont&) {})},       // no closing quote
      {"name=\"\" size=3 ", with([](TFLFont& f) { f.Size = 3; })},  // empty name
      {"name=\"A\" name=\"B\" x", with([](TFLFont& f) { f.Name = "B"; })},  // last occurrence
      {"size=12", with([](TFLFont&) {})},                   // no blank after the size
      {"size=12 size=14 ", with([](TFLFont& f) { f.Size = 14; })},
      {"size=-3 ", with([](TFLFont&) {})},
      {"size=99999999999 ", with([](TFLFont&) {})},
      {"size= ", with([](TFLFont&) {})},
      {"color=255", with([](TFLFont& f) { f.Color = 255; })},
      {"color=$00FF0000 size=3 ", with([](TFLFont& f) { f.Color = 0xFF0000; f.Size = 3; })},
      {"color=red", with([](TFLFont&) {})},
      {"garbage", with([](TFLFont&) {})},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    TFLFont f;
    // ApplyText only changes the fields it can read; every other field keeps the value f already
    // has.
    TFLEFont::ApplyText(c.text, f);
    EXPECT_EQ(f, c.want);
  }
}

TEST(TFLEFont, keyLineStartsFromFreshFontAndEmptyValueKeepsOld) {
  FakeProject p;
  // "font" with no value leaves the button's own default font. "size" is no button key and is
  // ignored.
  FakeButton* b = loadOne<FakeButton>(p, "PXBUTTON", "font\nsize x=1 y=2\n");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->Font().Name, "Segoe UI");  // the button's own default, untouched
  EXPECT_EQ(b->Font().Size, 9);

  FakeProject q;
  // A font line with a value starts from a fresh TFLFont, not from the button's default, so only
  // Italic differs from the fresh font.
  b = loadOne<FakeButton>(q, "PXBUTTON", "font style=italic\n");
  ASSERT_NE(b, nullptr);
  TFLFont want;
  want.Italic = true;
  EXPECT_EQ(b->Font(), want);
}

// ---------------------------------------------------------------- section rules

TEST(TFileLoad, keyMatchesExactlyNotByPrefix) {
  FakeProject p;
  // "source1Active" must not be taken as "source1" with a value, since source1 keeps its default
  // "#1".
  FakeChart* c = loadOne<FakeChart>(p, "PXMULTITIMECHART", "source1Active true\n");
  ASSERT_NE(c, nullptr);
  EXPECT_TRUE(c->Source1Active);
  EXPECT_EQ(c->Source1, "#1");

  FakeProject q;
  c = loadOne<FakeChart>(q, "PXMULTITIMECHART",
                         "source1 \"#9\"\nsource \"#8\"\nframewidthx 3\ncount\t5\n countx 1\n");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->Source1, "#9");
  EXPECT_FALSE(c->Source1Active);
  EXPECT_EQ(c->FrameWidthValue(), 6);
  EXPECT_EQ(c->Count, 4);
}

TEST(TFileLoad, sectionLineMatchesFirstSetItBeginsWith) {
  TFileLoad loader;
  std::vector<std::string> made;
  std::vector<std::unique_ptr<FakeComPort>> objects;
  // Each creator logs its tag and hands back a new FakeComPort. The vector owns these ports, so
  // the pointers stay valid while the loader holds them.
  auto creator = [&](std::string tag) {
    return [&, tag]() -> TFLObject* {
      made.push_back(tag);
      objects.push_back(std::make_unique<FakeComPort>());
      return objects.back().get();
    };
  };
  loader.NewSet("PXLED", creator("led"));
  loader.NewSet("PXLEDX", creator("ledx"));
  loader.NewSet("PXBUTTON", creator("button"));
  // NewSet makes the new set current.
  EXPECT_EQ(loader.CurrentSet, loader.FileSetList().back().get());
  ASSERT_EQ(loader.FileSetList().size(), 3u);

  // Sets are tried in the order they were added, and the first one the line begins with wins. So
  // "PXLEDX" goes to "PXLED", and "PXBUTTONS 1" goes to "PXBUTTON". A leading blank, lowercase, a
  // short prefix or an empty line matches nothing.
  loader.LoadFromBytes("PXLEDX\nPXBUTTONS 1\nPXBUTTON\n PXBUTTON\npxbutton\nPXBUT\nPX\nP\n\nPXLED\n");
  EXPECT_EQ(made, (std::vector<std::string>{"led", "button", "button", "led"}));
}

TEST(TFileLoad, unknownSectionsAndStrayLinesArePassedOverWhole) {
  FakeProject p;
  // Lines before the first section are ignored. Blank lines inside a section do not end it.
  // "PXUNKNOWN" and "Pxx" end the button section, and their keys reach no button: the first button
  // keeps frame width 6.
  p.Loader.LoadFromBytes(
      "framewidth 1\ndenom \"before\"\n"
      "PXBUTTON\n\n\ndenom \"one\"\n\n"
      "PXUNKNOWN\ndenom \"unknown\"\nframewidth 2\n"
      "Pxx\nframewidth 3\n"
      "PXBUTTON\nframewidth 4\n");
  auto buttons = p.All<FakeButton>();
  ASSERT_EQ(buttons.size(), 2u);
  EXPECT_EQ(buttons[0]->Denom(), "one");
  EXPECT_EQ(buttons[0]->FrameWidthValue(), 6);
  EXPECT_EQ(buttons[1]->Denom(), "");
  EXPECT_EQ(buttons[1]->FrameWidthValue(), 4);
}

TEST(TFileLoad, sectionLineFollowedBySectionLineMakesDefaultObject) {
  FakeProject p;
  // A section line directly after another still makes an object, which keeps its defaults
  // (baudrate 115200).
  p.Loader.LoadFromBytes("PXCOMPORT\nPXCOMPORT\nbaudrate 9600\n");
  auto ports = p.All<FakeComPort>();
  ASSERT_EQ(ports.size(), 2u);
  EXPECT_EQ(ports[0]->Baudrate, 115200);
  EXPECT_EQ(ports[1]->Baudrate, 9600);
}

TEST(TFileLoad, sameKeyInDifferentSetsReachesItsOwnSet) {
  FakeProject p;
  // The same key reaches whichever set is current, so each port gets its own value.
  p.Loader.LoadFromBytes("PXCOMPORT\nport \"COM1\"\nPXUDPPORT\nport \"4711\"\n");
  EXPECT_EQ(p.All<FakeComPort>()[0]->Port, "COM1");
  EXPECT_EQ(p.All<FakeUdpPort>()[0]->Port, "4711");
}

TEST(TFileLoad, creatorWithoutObjectSkipsItsSection) {
  TFileLoad loader;
  FakeComPort keep;
  // This creator makes no object, so its section is counted as skipped.
  TFLSet& s = loader.NewSet("PXNONE", [] { return static_cast<TFLObject*>(nullptr); });
  s.Add<TFLEInteger>("baudrate", [](const FakeComPort& c) { return c.Baudrate; },
                     [](FakeComPort& c, int32_t v) { c.Baudrate = v; });
  loader.NewSet("PXKEEP", [&] { return &keep; });
  // The baudrate line follows PXNONE and must not fall back to the object made for PXKEEP.
  const TFLLoadStats stats = loader.LoadFromBytes("PXKEEP\nPXNONE\nbaudrate 1\n");
  EXPECT_EQ(stats.Objects, 1u);
  EXPECT_EQ(stats.SkippedSections, 1u);
  EXPECT_EQ(keep.Baudrate, 115200);
}

// Whether a file holds a project at all: text in which not one known section
// begins is something else, a file of blanks or nothing is an empty project.
TEST(TFileLoad, textWithoutAKnownSectionIsNoProject) {
  struct Case {
    std::string_view text;
    bool noProject;
  };
  const Case kCases[] = {
      {"", false},
      {"\r\n \r\n\t\n", false},
      {"PXCOMPORT\r\n", false},
      {"Vorwort\nPXBUTTON\ndenom \"x\"\n", false},
      {"127.0.0.1 localhost\n", true},
      {"PXUNBEKANNT\nport \"COM1\"\n", true},
      {std::string_view("\x89PNG\r\n\x1a\n\0\0", 10), true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.text));
    FakeProject p;
    EXPECT_EQ(p.Loader.LoadFromBytes(c.text).NoProject(), c.noProject);
  }
}

// ---------------------------------------------------------------- saving

TEST(TFileLoad, missingSetIsReportedAndSavingGoesOn) {
  FakeProject p;
  p.Loader.LoadFromBytes("PXCOMPORT\nPXBUTTON\nPXBUTTON\n");
  std::vector<std::string> messages;
  // Reports go through ShowMessage instead of being dropped, so the test can collect them.
  p.Loader.ShowMessage = [&](std::string_view m) { messages.emplace_back(m); };
  auto instruments = p.Instruments();
  // The first instrument loses its set: it is reported and left out, and saving still returns
  // true.
  instruments[0].Set = nullptr;
  // The same button is added again with the child flag. A child writes no section of its own, so
  // only one button section is expected in total.
  instruments.push_back({p.All<FakeButton>()[1], p.ButtonSet, true});  // a child: no section
  std::ostringstream out;
  ASSERT_TRUE(p.Loader.SaveToStream(out, p.Ports(), instruments));
  EXPECT_EQ(messages, std::vector<std::string>{"PXFileLoadSet not assigned in Unit uInit!"});

  FakeProject q;
  q.Loader.LoadFromBytes(out.str());
  EXPECT_EQ(q.All<FakeComPort>().size(), 1u);
  EXPECT_EQ(q.All<FakeButton>().size(), 1u);
}

TEST(TFileLoad, saveToFailedStreamReportsFailure) {
  FakeProject p;
  p.Loader.LoadFromBytes("PXCOMPORT\n");
  std::ostringstream out;
  // A stream in the bad state must make the save report failure.
  out.setstate(std::ios::badbit);
  EXPECT_FALSE(p.Loader.SaveToStream(out, p.Ports(), p.Instruments()));
}

TEST(TFileLoad, saveWorksForLongestFileName) {
  TempDir dir;
  // 250 'n's plus ".pult" gives 255 bytes. Saving must still succeed, so the save may not need a
  // longer name beside the project.
  const fs::path file = dir.path / (std::string(250, 'n') + ".pult");  // 255 bytes
  FakeProject p;
  p.Loader.LoadFromBytes(workedExample());
  p.Loader.ProjectFileName = file.string();
  ASSERT_TRUE(p.Loader.SaveProject(p.Ports(), p.Instruments()));
  EXPECT_EQ(readFile(file), workedExample());
  EXPECT_EQ(dir.names().size(), 1u);
}

TEST(TFileLoad, saveIntoMissingDirectoryFailsAndCreatesNothing) {
  TempDir dir;
  FakeProject p;
  p.Loader.LoadFromBytes(workedExample());
  p.Loader.ProjectFileName = (dir.path / "no" / "such.pult").string();
  EXPECT_FALSE(p.Loader.SaveProject(p.Ports(), p.Instruments()));
  // A failed save must create nothing, not even a temporary file.
  EXPECT_TRUE(dir.names().empty());
  p.Loader.ProjectFileName.clear();
  // An empty project file name fails as well.
  EXPECT_FALSE(p.Loader.SaveProject(p.Ports(), p.Instruments()));
}

TEST(TFileLoad, saveOverDirectoryFailsAndLeavesItAlone) {
  TempDir dir;
  fs::create_directory(dir.path / "taken.pult");
  FakeProject p;
  p.Loader.LoadFromBytes(workedExample());
  p.Loader.ProjectFileName = (dir.path / "taken.pult").string();
  EXPECT_FALSE(p.Loader.SaveProject(p.Ports(), p.Instruments()));
  // The directory at the target path must still be there afterwards.
  EXPECT_TRUE(fs::is_directory(dir.path / "taken.pult"));
  EXPECT_EQ(dir.names(), std::vector<std::string>{"taken.pult"});
}

// Runs `save` as a user who may write the files in `dir` but not the folder
// itself: this process with the folder made read-only, or, for root (who may
// write anywhere), a child process that gave root up. Empty when the user
// could not be changed.
template <class F>
std::optional<bool> saveWithoutFolderRights(const fs::path& dir, const std::vector<fs::path>& files, F save) {
  // Not root: the directory keeps only read and search rights, so the files in it can be opened,
  // but no entry can be created or removed.
  if (::geteuid() != 0) {
    fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
    return save();
  }
  // Root bypasses permission bits, so the files are handed to the kNobody id. The directory stays
  // owned by root, with read and search rights for others only, so kNobody may write the files but
  // not add entries.
  constexpr uid_t kNobody = 65534;
  for (const fs::path& f : files)
    if (::chown(f.c_str(), kNobody, kNobody) != 0) return std::nullopt;
  fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                           fs::perms::others_read | fs::perms::others_exec);
  // After fork, the child runs save on its own copy of the test's memory.
  const pid_t child = ::fork();
  if (child < 0) return std::nullopt;
  if (child == 0) {
    // The group is changed before the user, because once the user is no longer root the group can
    // no longer be changed. Exit code 2 marks that the user switch failed.
    if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(2);
    ::_exit(save() ? 0 : 1);
  }
  int status = 0;
  // A failed wait, an abnormal end or exit code 2 all give nullopt.
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) > 1) return std::nullopt;
  return WEXITSTATUS(status) == 0;
}

// No temporary file can be made beside the project: the save is refused,
// never written over the old file in place, which stays byte for byte.
TEST(TFileLoad, saveInReadOnlyDirectoryIsRefusedAndKeepsTheFile) {
  TempDir dir;
  const fs::path file = dir.path / "old.pult";
  // 4000 'x's are not a project, so any partial write over them would show.
  const std::string old = std::string(4000, 'x');
  writeFile(file, old);
  FakeProject p;
  p.Loader.LoadFromBytes(workedExample());
  p.Loader.ProjectFileName = file.string();
  const auto saved = saveWithoutFolderRights(dir.path, {file}, [&] { return p.Loader.SaveProject(p.Ports(), p.Instruments()); });
  ASSERT_TRUE(saved.has_value()) << "could not run as a user without rights on the folder";
  // The save must fail, since it cannot create its temporary file beside the project.
  EXPECT_FALSE(*saved);
  EXPECT_EQ(readFile(file), old);
  EXPECT_EQ(dir.names(), std::vector<std::string>{"old.pult"});
}

TEST(TFileLoad, newFileInReadOnlyDirectoryFailsAndCreatesNothing) {
  TempDir dir;
  FakeProject p;
  p.Loader.LoadFromBytes(workedExample());
  p.Loader.ProjectFileName = (dir.path / "new.pult").string();
  const auto saved = saveWithoutFolderRights(dir.path, {}, [&] { return p.Loader.SaveProject(p.Ports(), p.Instruments()); });
  ASSERT_TRUE(saved.has_value()) << "could not run as a user without rights on the folder";
  EXPECT_FALSE(*saved);
  EXPECT_TRUE(dir.names().empty());
}

TEST(TFileLoad, saveOverWriteProtectedFileFailsAndKeepsIt) {
  TempDir dir;
  const fs::path file = dir.path / "locked.pult";
  writeFile(file, "PXCOMPORT\r\n");
  fs::permissions(file, fs::perms::owner_read);
  // Root can write read-only files, so in that case the test is skipped rather than failed.
  if (::access(file.c_str(), W_OK) == 0) GTEST_SKIP() << "this user may write write-protected files";
  FakeProject p;
  p.Loader.LoadFromBytes(workedExample());
  p.Loader.ProjectFileName = file.string();
  EXPECT_FALSE(p.Loader.SaveProject(p.Ports(), p.Instruments()));
  EXPECT_EQ(readFile(file), "PXCOMPORT\r\n");
  EXPECT_EQ(dir.names(), std::vector<std::string>{"locked.pult"});
}

TEST(TFileLoad, saveReplacesOldFileKeepingItsModeAndLinks) {
  TempDir dir;
  const fs::path file = dir.path / "real.pult";
  const fs::path link = dir.path / "link.pult";
  writeFile(file, "old");
  // The mode rw-r----- must still be on the file after it is replaced.
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  fs::create_symlink(file, link);

  FakeProject p;
  p.Loader.LoadFromBytes(workedExample());
  // The save goes through a symbolic link.
  p.Loader.ProjectFileName = link.string();
  ASSERT_TRUE(p.Loader.SaveProject(p.Ports(), p.Instruments()));
  // The link itself must remain a link, and the file it points to must get the new text.
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(readFile(file), workedExample());
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  auto names = dir.names();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"link.pult", "real.pult"}));
}

// ---------------------------------------------------------------- copying

TEST(TFLSet, valueCopyCopiesEveryEntryInOrder) {
  FakeProject p;
  p.Loader.LoadFromBytes("PXMULTITIMECHART\ndenom \"A\"\nsource1 \"#3\"\nsource1Active true\n"
                         "position x=10 y=20\nyMin 1,5\ncount 9\nfont name=\"X\" size=3 color=$1 style=bold\n"
                         "bckGndColor $00ABCDEF\nframewidth 2\nPXMULTITIMECHART\n");
  auto charts = p.All<FakeChart>();
  ASSERT_EQ(charts.size(), 2u);
  // The setter log is cleared first, so only calls made by the copy are recorded.
  charts[1]->Log.clear();
  p.ChartSet->ValueCopy(*charts[0], *charts[1]);
  // Of all the entries copied, only the position setters log, and they are called left first, then
  // top.
  EXPECT_EQ(charts[1]->Log, (std::vector<std::string>{"left", "top"}));
  // Same values: both write the same section.
  std::ostringstream outA;
  std::ostringstream outB;
  // Each chart is saved alone, as a single instrument with no ports.
  ASSERT_TRUE(p.Loader.SaveToStream(outA, {}, {{charts[0], p.ChartSet, false}}));
  ASSERT_TRUE(p.Loader.SaveToStream(outB, {}, {{charts[1], p.ChartSet, false}}));
  EXPECT_EQ(outA.str(), outB.str());
  // The color "$1" reads as 1.
  EXPECT_EQ(charts[1]->Font, (TFLFont{"X", 3, 1, true, false, false, false}));
}

TEST(TFLSet, findEntryIsExact) {
  FakeProject p;
  // Lookup is by whole key, so "source" and "" find nothing, and "source1" does not return
  // "source1Active".
  ASSERT_NE(p.ChartSet->FindEntry("source1"), nullptr);
  EXPECT_EQ(p.ChartSet->FindEntry("source1")->Key, "source1");
  EXPECT_EQ(p.ChartSet->FindEntry("source1Active")->Key, "source1Active");
  EXPECT_EQ(p.ChartSet->FindEntry("source"), nullptr);
  EXPECT_EQ(p.ChartSet->FindEntry(""), nullptr);
}

// ---------------------------------------------------------------- outside input

TEST(TFileLoad, overlongLineIsCutAndTheNextLineStillRead) {
  // The value line is three times the limit, so it gets cut, and the cut part loses its closing
  // quote.
  std::string text = "PXBUTTON\ndenom \"" + std::string(3 * TFileLoad::kMaxLineLength, 'x') + "\"\nframewidth 5\n";
  FakeProject p;
  const TFLLoadStats stats = p.Loader.LoadFromBytes(text);
  EXPECT_EQ(stats.CutLines, 1u);
  ASSERT_EQ(p.All<FakeButton>().size(), 1u);
  // Without its closing quote the denom is refused and stays at its default.
  EXPECT_EQ(p.All<FakeButton>()[0]->Denom(), "");  // the cut line lost its closing quote
  // The next line after the cut one is still read.
  EXPECT_EQ(p.All<FakeButton>()[0]->FrameWidthValue(), 5);
}

TEST(TFileLoad, lineOfExactlyTheLimitIsKeptWhole) {
  // "denom \"" is 7 bytes and the closing quote is 1, so with the value the line is exactly
  // kMaxLineLength long.
  const std::string value(TFileLoad::kMaxLineLength - 8, 'y');  // "denom \"" + value + "\""
  FakeProject p;
  const TFLLoadStats stats = p.Loader.LoadFromBytes("PXBUTTON\ndenom \"" + value + "\"\n");
  EXPECT_EQ(stats.CutLines, 0u);
  // Not cut, but the stored denom still keeps only its first 32 characters.
  EXPECT_EQ(p.All<FakeButton>()[0]->Denom(), std::string(32, 'y'));
}

TEST(TFileLoad, endlessLineIsReadWithBoundedBuffer) {
  FakeProject p;
  const TFLLoadStats stats =
      p.Loader.LoadFromBytes("PXBUTTON" + std::string(8 * 1024 * 1024, 'z'));  // section line, no end
  EXPECT_EQ(stats.CutLines, 1u);
  EXPECT_EQ(p.All<FakeButton>().size(), 1u);
}

TEST(TFileLoad, objectCountIsCapped) {
  std::string text;
  // One million section lines, each able to make a button.
  for (std::size_t i = 0; i < 1000000; ++i) text += "PXBUTTON\n";
  text += "denom \"late\"\n";
  FakeProject p;
  const TFLLoadStats stats = p.Loader.LoadFromBytes(text);
  EXPECT_EQ(stats.Objects, TFileLoad::kMaxObjects);
  // Every section past the cap is counted as skipped, not made.
  EXPECT_EQ(stats.SkippedSections, 1000000 - TFileLoad::kMaxObjects);
  ASSERT_EQ(p.Items.size(), TFileLoad::kMaxObjects);
  // The trailing denom belongs to a skipped section, so even the last button made keeps an empty
  // denom.
  EXPECT_EQ(p.All<FakeButton>().back()->Denom(), "");  // keys of skipped sections reach no object
  // LastLoadStats keeps the figures of the most recent load.
  EXPECT_EQ(p.Loader.LastLoadStats().Objects, TFileLoad::kMaxObjects);
}

TEST(TFileLoad, binaryInputLoadsWithoutHarm) {
  // A fixed seed makes the noise the same on every run.
  std::mt19937 rng(12345);
  std::string bytes(2 * 1024 * 1024, '\0');
  for (char& c : bytes) c = static_cast<char>(rng());
  // Sprinkle known section and key lines with NUL bytes among the noise.
  for (std::size_t i = 0; i + 64 < bytes.size(); i += 4099) {
    constexpr char kPiece[] = "\nPXBUTTON\nfont name=\"\0\" size=\0 \ndenom \"\0\"\nposition x=\0 y=1\n";
    // "sizeof kPiece - 1" drops only the final terminator; the NUL bytes inside the piece are
    // copied.
    std::copy(kPiece, kPiece + sizeof kPiece - 1, bytes.begin() + static_cast<std::ptrdiff_t>(i));
  }
  FakeProject p;
  const TFLLoadStats stats = p.Loader.LoadFromBytes(bytes);
  EXPECT_GT(stats.Objects, 100u);
  EXPECT_LE(stats.Objects, TFileLoad::kMaxObjects);
  // Whatever was made from the noise must save, load and save again to the same text.
  const std::string saved = p.SaveText();
  FakeProject q;
  q.Loader.LoadFromBytes(saved);
  EXPECT_EQ(q.SaveText(), saved);
}

// What an open reads before anything is made of it: only a regular file of
// bounded size, whole, and nothing once the reader was given up on.
TEST(ProjectFileRead, readsRegularFilesWholeAndNamesWhyNot) {
  TempDir dir;
  writeFile(dir.path / "demo.pult", workedExample());
  // The limit is set to the demo file's size, so big.pult, one byte larger, is refused.
  const std::size_t limit = workedExample().size();
  writeFile(dir.path / "big.pult", std::string(limit + 1, 'x'));
  fs::create_directory(dir.path / "folder.pult");
  ASSERT_EQ(::mkfifo((dir.path / "pipe.pult").c_str(), 0600), 0);
  // A flag already set to true means the reader was given up on before it began.
  std::atomic<bool> givenUp{true};
  struct Case {
    std::string name;
    TProjectRead result;
    const std::atomic<bool>* abandoned = nullptr;
  };
  const Case cases[] = {
      {"demo.pult", TProjectRead::Ok},
      {"missing.pult", TProjectRead::Missing},
      {"folder.pult", TProjectRead::Folder},
      {"pipe.pult", TProjectRead::NotRegular},  // returns at once: no writer is waited for
      {"big.pult", TProjectRead::TooLarge},
      {"demo.pult", TProjectRead::Unreadable, &givenUp},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The buffer starts non-empty, to show that each failure clears it.
    std::string bytes = "left over";
    EXPECT_EQ(ReadProjectFile((dir.path / c.name).string(), bytes, c.abandoned, limit), c.result);
    // Only Ok hands back content; every other outcome leaves bytes empty.
    EXPECT_EQ(bytes, c.result == TProjectRead::Ok ? workedExample() : "");
  }
}

// A save given up on before the file was replaced never lands later: the
// old file stays, and so does nothing of the new text.
TEST(ProjectFileWrite, abandonedSaveKeepsTheOldFileAndLeavesNoTemporaryFile) {
  TempDir dir;
  const fs::path file = dir.path / "demo.pult";
  writeFile(file, "alt\r\n");
  std::atomic<bool> abandoned{true};
  // With the flag already set, the write must fail and leave neither new text nor a temporary
  // file.
  EXPECT_FALSE(WriteProjectFile(file.string(), workedExample(), &abandoned));
  EXPECT_EQ(readFile(file), "alt\r\n");
  EXPECT_EQ(dir.names(), std::vector<std::string>{"demo.pult"});

  abandoned = false;
  // Once the flag is cleared, the same call replaces the file.
  EXPECT_TRUE(WriteProjectFile(file.string(), workedExample(), &abandoned));
  EXPECT_EQ(readFile(file), workedExample());
  EXPECT_EQ(dir.names(), std::vector<std::string>{"demo.pult"});
}

// Every save that cannot be made says why and leaves the old file byte for
// byte, with nothing beside it. A folder that takes no new file is stood in
// for by the writer's hook; the other faults are real.
TEST(ProjectFileWrite, failedSavesKeepTheOldFileAndSayWhy) {
  TempDir dir;
  const fs::path file = dir.path / "demo.pult";
  const std::string old = "PXCOMPORT\r\nport \"alt\"\r\n";
  writeFile(file, old);
  fs::create_directory(dir.path / "Ordner.pult");
  const fs::path fifo = dir.path / "Rohr.pult";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    fs::path name;
    int hookErrno;
    int want;
  };
  // hookErrno makes creating the temporary file fail with that error, and 0 leaves creation alone.
  // A missing folder gives ENOENT, a folder at the path gives EISDIR, and a FIFO at the path gives
  // EEXIST.
  const Case cases[] = {
      {file, ENOSPC, ENOSPC},
      {file, EDQUOT, EDQUOT},
      {file, EROFS, EROFS},
      {file, EACCES, EACCES},
      {dir.path / "neu.pult", ENOSPC, ENOSPC},
      {dir.path / "fehlt" / "neu.pult", 0, ENOENT},
      {dir.path / "Ordner.pult", 0, EISDIR},
      {fifo, 0, EEXIST},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.string() + " " + std::to_string(c.hookErrno));
    // The hook is switched off again right after each call, so it cannot reach a later case or a
    // later test.
    TFileReplace::SetTemporaryFileFailure(c.hookErrno);
    int err = 0;
    EXPECT_FALSE(WriteProjectFile(c.name.string(), workedExample(), nullptr, &err));
    TFileReplace::SetTemporaryFileFailure(0);
    EXPECT_EQ(err, c.want);
    EXPECT_EQ(readFile(file), old);
    auto names = dir.names();
    std::sort(names.begin(), names.end());
    // After every failed case, only the three entries made at setup may be present.
    EXPECT_EQ(names, (std::vector<std::string>{"Ordner.pult", "Rohr.pult", "demo.pult"}));
  }
  // err starts at -1, so the check below shows that a successful write sets it to 0.
  int err = -1;
  EXPECT_TRUE(WriteProjectFile(file.string(), workedExample(), nullptr, &err));
  EXPECT_EQ(err, 0);
  EXPECT_EQ(readFile(file), workedExample());
}

// A real full disk, on a small tmpfs in a mount namespace of a child process
// of its own (root only): without a free inode no temporary file can be
// made; without free space the temporary file cannot be written whole.
// Either way the save fails with "disk full" and the old project stays byte
// for byte; once space returns, the save goes through.
TEST(ProjectFileWrite, fullDiskKeepsTheOldFile) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs needs root";
  const std::string next = workedExample() + workedExample() + workedExample();
  enum TFill { NoInode, NoSpace };
  for (const TFill fill : {NoInode, NoSpace}) {
    SCOPED_TRACE(fill == NoInode ? "no free inode" : "no free space");
    TempDir dir;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The mount namespace of its own and the recursive private remount keep the tmpfs hidden
      // from the rest of the system. The tmpfs holds 256 KiB and 64 inodes. Exit code 77 means
      // none of this could be set up.
      if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
          ::mount("tmpfs", dir.path.c_str(), "tmpfs", 0, "size=256k,nr_inodes=64") != 0)
        ::_exit(77);
      const fs::path file = dir.path / "demo.pult";
      writeFile(file, workedExample());
      if (readFile(file) != workedExample()) ::_exit(10);
      // Takes what is left: inodes by empty files, space by one large file.
      for (int i = 0; i < 1000; ++i) {
        const fs::path filler = dir.path / ("f" + std::to_string(i));
        const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (fd < 0) break;
        if (fill == NoSpace) {
          const std::string block(4096, 'f');
          for (int k = 0; k < 1000 && ::write(fd, block.data(), block.size()) > 0; ++k) {
          }
        }
        ::close(fd);
        if (fill == NoSpace) break;
      }
      int err = 0;
      if (WriteProjectFile(file.string(), next, nullptr, &err)) ::_exit(11);
      // Both ways of filling the disk must be reported as ENOSPC.
      if (err != ENOSPC) ::_exit(12);
      if (readFile(file) != workedExample()) ::_exit(13);
      for (const auto& e : fs::directory_iterator(dir.path))
        if (e.path().filename().string().starts_with(".")) ::_exit(14);
      // Filler names that were never created are simply not found; removing them frees the inodes
      // and the space again.
      for (int i = 0; i < 1000; ++i) fs::remove(dir.path / ("f" + std::to_string(i)));
      if (!WriteProjectFile(file.string(), next, nullptr, &err) || readFile(file) != next) ::_exit(15);
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // Exit code 77 from the child means the mount failed, so the test is skipped.
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no tmpfs could be mounted here";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10: setup, 11: saved, 12: reason, 13: old file, 14: temporary file, "
                                         "15: no save once space returned";
  }
}

// ---------------------------------------------------------------- single sections

// The undo history keeps an object as its section text: the exact form holds
// what the file form cannot (a quote, blanks at the end) and reads back into
// a changed object; the file form stays as files have it.
TEST(TFileLoad, exactSectionTextReadsBackIntoAChangedObject) {
  FakeProject p;
  FakeButton* b = loadOne<FakeButton>(p, "PXBUTTON", "denom \"Start\"\nposition x=16 y=24\nframewidth 6");
  ASSERT_NE(b, nullptr);
  b->SetDenom("Er sagt \"los\"  ");
  // Passing true asks for the exact form, which keeps the quotes inside the text and its trailing
  // blanks. The default file form falls back to the key alone.
  const std::string exact = TFileLoad::SectionText(*p.ButtonSet, *b, true);
  const std::string file = TFileLoad::SectionText(*p.ButtonSet, *b);
  EXPECT_TRUE(exact.starts_with("PXBUTTON\r\ndenom \"Er sagt \"los\"  \"\r\n")) << exact;
  EXPECT_TRUE(file.starts_with("PXBUTTON\r\ndenom\r\nsource")) << "a quote cannot be in a file";

  b->SetDenom("anders");
  b->SetLeft(300);
  b->SetFrameWidth(1);
  // Reading the exact text into the changed button must bring back every value it holds.
  p.Loader.ReadSection(exact, *p.ButtonSet, *b);
  EXPECT_EQ(b->Denom(), "Er sagt \"los\"  ");
  EXPECT_EQ(b->Left(), 16);
  EXPECT_EQ(b->FrameWidthValue(), 6);
}

// A paste looks sections up itself: ports, and whatever it does not take,
// are passed over whole.
TEST(TFileLoad, sectionsTheLookUpDoesNotTakeArePassedOverWhole) {
  FakeProject p;
  // Only lines beginning with the button set's name find a set; every other section, the ports
  // included, finds none and is passed over whole.
  const TFileLoad::TFindSet buttonsOnly = [&p](std::string_view line) -> const TFLSet* {
    return line.starts_with(p.ButtonSet->Name) ? p.ButtonSet : nullptr;
  };
  const TFLLoadStats stats = p.Loader.LoadFromBytes(workedExample(), buttonsOnly);
  EXPECT_EQ(stats.Objects, 1u);
  EXPECT_TRUE(p.All<FakeComPort>().empty());
  EXPECT_TRUE(p.All<FakeUdpPort>().empty());
  ASSERT_EQ(p.All<FakeButton>().size(), 1u);
  EXPECT_EQ(p.All<FakeButton>()[0]->Denom(), "Start");
}
