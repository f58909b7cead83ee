#include "uFileLoader.h"

#include "protocol/uConvert.h"
#include "uFileReplace.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <istream>
#include <ostream>
#include <sstream>
#include <streambuf>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Codes below 33 are blanks and control characters; bytes of UTF-8
// sequences (128 and up) must survive, hence the unsigned compare.
bool isTrimmed(char c) { return static_cast<unsigned char>(c) < 33; }

std::string_view trimRight(std::string_view text) {
  std::size_t e = text.size();
  while (e > 0 && isTrimmed(text[e - 1])) --e;
  return text.substr(0, e);
}

// A text that would break its key line apart, or end its quotes early.
bool storableInQuotes(std::string_view text) {
  return text.find_first_of("\"\r\n") == std::string_view::npos;
}

// The text from `from` up to the next blank, or to the end without one.
std::string_view upToBlank(std::string_view text, std::size_t from) {
  const std::size_t blank = text.find(' ', from);
  return text.substr(from, blank == std::string_view::npos ? std::string_view::npos : blank - from);
}

// Read-only view of bytes as a stream buffer, so a load from memory shares
// the stream path without copying.
class MemoryBuffer : public std::streambuf {
public:
  explicit MemoryBuffer(std::string_view bytes) {
    char* p = const_cast<char*>(bytes.data());  // never written: get area only
    setg(p, p, p + bytes.size());
  }
};

// The separator TFLEReal writes with: while a project text is made, the
// project's own (see TFileLoad::NumberSeparator), else the program's.
thread_local char t_savingSeparator = '\0';

class TSavingSeparatorScope {
public:
  explicit TSavingSeparatorScope(char separator) : m_before(t_savingSeparator) { t_savingSeparator = separator; }
  ~TSavingSeparatorScope() { t_savingSeparator = m_before; }
  TSavingSeparatorScope(const TSavingSeparatorScope&) = delete;
  TSavingSeparatorScope& operator=(const TSavingSeparatorScope&) = delete;

private:
  char m_before;
};

// The decimal separator a number value of a project file is written with,
// or '\0' where it has none (a whole number, an exponent alone) or is no
// number at all.
char separatorOfNumber(std::string_view text) {
  bool ok = false;
  (void)TextToReal(text, ok);
  if (!ok) return '\0';
  if (text.find(',') != std::string_view::npos) return ',';
  if (text.find('.') != std::string_view::npos) return '.';
  return '\0';
}

}  // namespace

// ---------------------------------------------------------------- entries

TFLEintrag::TFLEintrag(std::string key) : Key(std::move(key)) {
  // The loader splits key lines at the first blank and takes lines that
  // begin with "P" as section lines: keys must fit both.
  assert(!Key.empty() && Key.size() <= kMaxKeyLength);
  assert(Key[0] != 'P');
  assert(std::none_of(Key.begin(), Key.end(), isTrimmed));
}

std::string TFLEintrag::GetText(const TFLObject&) const { return {}; }

void TFLEintrag::ReadValue(std::string_view, TFLObject&) const {}

void TFLEintrag::ValueCopy(const TFLObject&, TFLObject&) const {}

std::string_view TFLEintrag::ValueText(std::string_view line) const {
  const std::size_t skip = Key.size() + 1;
  return line.size() > skip ? line.substr(skip) : std::string_view{};
}

namespace fl_detail {

std::string IntegerText::write(int32_t v) { return std::to_string(v); }

bool IntegerText::read(std::string_view text, int32_t& v) {
  bool ok = false;
  v = DigitsToInt(text, ok);
  return ok;
}

std::string RealText::write(double v) {
  bool ok = false;
  std::string text = RealToText(v, ok);  // NaN/INF are written as such and read as unreadable
  // The text holds no other point or comma than its one separator.
  if (t_savingSeparator != '\0')
    std::replace_if(text.begin(), text.end(), [](char c) { return c == '.' || c == ','; }, t_savingSeparator);
  return text;
}

bool RealText::read(std::string_view text, double& v) {
  bool ok = false;
  v = TextToReal(text, ok);
  return ok;
}

std::string BoolText::write(bool v) { return BoolToText(v); }

bool BoolText::read(std::string_view text, bool& v) {
  bool ok = false;
  v = TextToBool(text, ok);
  return ok;
}

std::string ColorText::write(uint32_t v) { return ColorToText(v); }

bool ColorText::read(std::string_view text, uint32_t& v) {
  bool ok = false;
  v = static_cast<uint32_t>(TextToInt(text, ok));
  return ok;
}

std::string StringText::write(const std::string& v) {
  if (!storableInQuotes(v)) return {};
  const std::string_view t = trimRight(v);
  std::string out;
  out.reserve(t.size() + 2);
  out += '"';
  out += t;
  out += '"';
  return out;
}

std::string StringText::writeExact(const std::string& v) {
  // The reader takes everything between the first and the last character,
  // quotes and blanks included; only a line break cannot be on one line.
  if (v.find_first_of("\r\n") != std::string::npos) return write(v);
  return '"' + v + '"';
}

bool StringText::read(std::string_view text, std::string& v) {
  if (text.size() < 2 || text.front() != '"' || text.back() != '"') return false;
  v.assign(text.substr(1, text.size() - 2));
  return true;
}

}  // namespace fl_detail

std::string TFLEIntXY::GetText(const TFLObject& obj) const {
  return "x=" + std::to_string(m_getterX(obj)) + " y=" + std::to_string(m_getterY(obj));
}

bool TFLEIntXY::ParseXY(std::string_view text, int32_t& x, int32_t& y) {
  // "x" ? digits <separator> "y" ? digits [anything]; the characters written
  // as "=" and the separator written as a blank are not checked.
  const std::size_t n = text.size();
  if (n == 0 || text[0] != 'x') return false;
  std::size_t i = 2;
  const std::size_t xFrom = i;
  while (i < n && isDigit(text[i])) ++i;
  if (i == xFrom || i >= n) return false;  // no digits, or the value ends inside them
  const std::string_view xDigits = text.substr(xFrom, i - xFrom);
  if (i + 1 >= n || text[i + 1] != 'y') return false;
  const std::size_t yFrom = i + 3;
  if (yFrom >= n) return false;
  std::size_t j = yFrom;
  while (j < n && isDigit(text[j])) ++j;
  if (j == yFrom) return false;
  bool okX = false;
  bool okY = false;
  const int32_t vx = DigitsToInt(xDigits, okX);
  const int32_t vy = DigitsToInt(text.substr(yFrom, j - yFrom), okY);
  if (!okX || !okY) return false;
  x = vx;
  y = vy;
  return true;
}

void TFLEIntXY::ReadValue(std::string_view line, TFLObject& obj) const {
  int32_t x = 0;
  int32_t y = 0;
  if (!ParseXY(ValueText(line), x, y)) return;
  m_setterX(obj, x);
  m_setterY(obj, y);
}

void TFLEIntXY::ValueCopy(const TFLObject& source, TFLObject& destination) const {
  const int32_t x = m_getterX(source);
  const int32_t y = m_getterY(source);
  m_setterX(destination, x);
  m_setterY(destination, y);
}

std::string TFLEFont::FontToText(const TFLFont& font) {
  // A name that would end its quotes early or break the line is left out
  // (name=""), so the font reads back with the fresh font's name.
  std::string text = "name=\"";
  if (storableInQuotes(font.Name)) text += font.Name;
  text += "\" size=" + std::to_string(font.Size) + " color=" + ColorToText(font.Color);
  const char* prefix = " style=";
  auto style = [&](bool on, const char* word) {
    if (!on) return;
    text += prefix;
    text += word;
    prefix = ",";
  };
  style(font.Bold, "bold");
  style(font.Italic, "italic");
  style(font.StrikeOut, "strikeout");
  style(font.Underline, "underline");
  return text;
}

void TFLEFont::ApplyText(std::string_view text, TFLFont& font) {
  constexpr auto npos = std::string_view::npos;
  // Each label counts at its last occurrence.
  if (const std::size_t p = text.rfind("name=\""); p != npos) {
    const std::size_t from = p + 6;
    const std::size_t quote = text.find('"', from);
    if (quote != npos && quote > from) font.Name.assign(text.substr(from, quote - from));
  }
  if (const std::size_t p = text.rfind("size="); p != npos) {
    const std::size_t from = p + 5;
    const std::size_t blank = text.find(' ', from);
    if (blank != npos) {
      bool ok = false;
      const int32_t size = DigitsToInt(text.substr(from, blank - from), ok);
      if (ok) font.Size = size;
    }
  }
  if (const std::size_t p = text.rfind("color="); p != npos) {
    bool ok = false;
    const int32_t color = TextToInt(upToBlank(text, p + 6), ok);
    if (ok) font.Color = static_cast<uint32_t>(color);
  }
  if (const std::size_t p = text.rfind("style="); p != npos) {
    const std::string_view words = upToBlank(text, p + 6);
    if (words.find("bold") != npos) font.Bold = true;
    if (words.find("italic") != npos) font.Italic = true;
    if (words.find("strikeout") != npos) font.StrikeOut = true;
    if (words.find("underline") != npos) font.Underline = true;
  }
}

std::string TFLEFont::GetText(const TFLObject& obj) const {
  TFLFont font;
  m_getter(obj, font);
  return FontToText(font);
}

void TFLEFont::ReadValue(std::string_view line, TFLObject& obj) const {
  const std::string_view text = ValueText(line);
  if (text.empty()) return;
  TFLFont font;
  ApplyText(text, font);
  m_setter(obj, font);
}

void TFLEFont::ValueCopy(const TFLObject& source, TFLObject& destination) const {
  TFLFont font;
  m_getter(source, font);
  m_setter(destination, font);
}

// ---------------------------------------------------------------- sets

TFLSet::TFLSet(std::string name, CreatorFn creator) : Name(std::move(name)), Creator(std::move(creator)) {
  // Section lines are recognised by their leading "P" and matched by prefix.
  assert(!Name.empty() && Name.size() <= kMaxNameLength && Name[0] == 'P');
}

void TFLSet::addEntry(std::unique_ptr<TFLEintrag> entry) {
  assert(FindEntry(entry->Key) == nullptr);  // keys are unique within a set
  Entries.push_back(std::move(entry));
}

void TFLSet::ValueCopy(const TFLObject& source, TFLObject& destination) const {
  for (const auto& entry : Entries) entry->ValueCopy(source, destination);
}

const TFLEintrag* TFLSet::FindEntry(std::string_view key) const {
  for (const auto& entry : Entries)
    if (entry->Key == key) return entry.get();
  return nullptr;
}

// ---------------------------------------------------------------- loader

// Splits a stream into lines at CR LF, LF or CR. It reads in fixed chunks and
// keeps at most kMaxLineLength bytes of a line, so neither a line without an
// end nor a huge file grows memory.
class TFileLoad::LineReader {
public:
  static constexpr std::size_t kChunkSize = 64 * 1024;

  // A short text in memory needs no chunk larger than itself.
  explicit LineReader(std::istream& in, std::size_t chunkSize = kChunkSize)
      : m_in(in), m_chunk(std::clamp<std::size_t>(chunkSize, 1, kChunkSize)) {}

  // False at the end of the input. `cut` tells that the line was longer than
  // the limit and only its beginning is returned.
  bool next(std::string& line, bool& cut) {
    line.clear();
    cut = false;
    bool gotAny = false;
    for (;;) {
      if (m_pos == m_len && !fill()) return gotAny;
      if (m_skipLF) {
        // The last line ended in CR: an LF right behind it belongs to that end.
        m_skipLF = false;
        if (m_chunk[m_pos] == '\n') {
          ++m_pos;
          continue;
        }
      }
      const char* begin = m_chunk.data() + m_pos;
      const char* end = m_chunk.data() + m_len;
      const char* stop = std::find_if(begin, end, [](char c) { return c == '\r' || c == '\n'; });
      const std::size_t n = static_cast<std::size_t>(stop - begin);
      const std::size_t room = kMaxLineLength - line.size();
      line.append(begin, std::min(n, room));
      if (n > room) cut = true;
      if (n > 0) gotAny = true;
      m_pos += n;
      if (stop != end) {
        m_skipLF = *stop == '\r';
        ++m_pos;
        return true;
      }
    }
  }

private:
  bool fill() {
    m_pos = 0;
    m_len = 0;
    if (!m_in.good()) return false;
    m_in.read(m_chunk.data(), static_cast<std::streamsize>(m_chunk.size()));
    m_len = static_cast<std::size_t>(std::max<std::streamsize>(m_in.gcount(), 0));
    return m_len > 0;
  }

  std::istream& m_in;
  std::vector<char> m_chunk;
  std::size_t m_pos = 0;
  std::size_t m_len = 0;
  bool m_skipLF = false;
};

TFLSet& TFileLoad::NewSet(std::string name, TFLSet::CreatorFn creator) {
  m_sets.push_back(std::make_unique<TFLSet>(std::move(name), std::move(creator)));
  CurrentSet = m_sets.back().get();
  return *CurrentSet;
}

const TFLSet* TFileLoad::FindSet(std::string_view line) const {
  for (const auto& set : m_sets)
    if (line.starts_with(set->Name)) return set.get();
  return nullptr;
}

void TFileLoad::WriteLine(std::string_view text) {
  if (m_out == nullptr) return;
  const std::string_view t = trimRight(text);
  m_out->write(t.data(), static_cast<std::streamsize>(t.size()));
  m_out->write("\r\n", 2);
}

void TFileLoad::WriteSet(const TFLSet& set) {
  WriteLine(set.Name);
  if (CurrentObject == nullptr) return;
  std::string line;
  for (const auto& entry : set.Entries) {
    if (entry->WrittenIf && !entry->WrittenIf(*CurrentObject)) continue;
    line = entry->Key;
    line += ' ';
    line += entry->GetText(*CurrentObject);
    WriteLine(line);
  }
}

bool TFileLoad::SaveToStream(std::ostream& out, const std::vector<TFLSaveItem>& ports,
                             const std::vector<TFLSaveItem>& instruments) {
  const TSavingSeparatorScope separator(NumberSeparator);
  m_out = &out;
  for (const auto* list : {&ports, &instruments}) {
    for (const TFLSaveItem& item : *list) {
      if (item.Object == nullptr || item.IsChild) continue;
      CurrentObject = item.Object;
      if (item.Set == nullptr) {
        if (ShowMessage) ShowMessage(kNoSetMessage);
        continue;
      }
      WriteSet(*item.Set);
    }
  }
  out.flush();
  m_out = nullptr;
  return static_cast<bool>(out);
}

bool TFileLoad::SaveProject(const std::vector<TFLSaveItem>& ports,
                            const std::vector<TFLSaveItem>& instruments) {
  if (ProjectFileName.empty()) return false;
  std::ostringstream text;
  if (!SaveToStream(text, ports, instruments)) return false;
  return WriteProjectFile(ProjectFileName, text.view());
}

bool WriteProjectFile(const std::string& fileName, std::string_view text, const std::atomic<bool>* abandoned,
                      int* err) {
  const int failure = ReplaceFileWith(fileName, text, abandoned);
  if (err != nullptr) *err = failure;
  return failure == 0;
}

TProjectRead ReadProjectFile(const std::string& fileName, std::string& bytes, const std::atomic<bool>* abandoned,
                             std::size_t maxBytes) {
  bytes.clear();
  struct stat info {};
  if (::stat(fileName.c_str(), &info) != 0)
    return errno == EACCES ? TProjectRead::NoPermission : TProjectRead::Missing;
  if (S_ISDIR(info.st_mode)) return TProjectRead::Folder;
  // Only regular files: a device or pipe could feed lines without end.
  if (!S_ISREG(info.st_mode)) return TProjectRead::NotRegular;
  // Non-blocking, so a pipe put in the file's place since the check cannot
  // hold the open; reads of a regular file never wait on it.
  const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return errno == EACCES || errno == EPERM ? TProjectRead::NoPermission : TProjectRead::Unreadable;
  TProjectRead result = TProjectRead::Ok;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    result = TProjectRead::NotRegular;
  } else if (static_cast<std::size_t>(info.st_size) > maxBytes) {
    result = TProjectRead::TooLarge;
  } else {
    bytes.reserve(static_cast<std::size_t>(info.st_size));
    char chunk[64 * 1024];
    for (;;) {
      if (abandoned != nullptr && abandoned->load()) {
        result = TProjectRead::Unreadable;
        break;
      }
      const ssize_t n = ::read(fd, chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        result = TProjectRead::Unreadable;
        break;
      }
      if (n == 0) break;
      // The file may have grown since it was measured.
      if (bytes.size() + static_cast<std::size_t>(n) > maxBytes) {
        result = TProjectRead::TooLarge;
        break;
      }
      bytes.append(chunk, static_cast<std::size_t>(n));
    }
  }
  ::close(fd);
  if (result != TProjectRead::Ok) {
    bytes.clear();
    bytes.shrink_to_fit();
  }
  return result;
}

bool TFileLoad::ReadLine(std::string& line) {
  if (m_hasPushedBack) {
    m_hasPushedBack = false;
    line = std::move(m_pushedBack);
    m_pushedBack.clear();
    return true;
  }
  if (m_reader == nullptr) return false;
  bool cut = false;
  if (!m_reader->next(line, cut)) return false;
  if (cut) ++m_stats.CutLines;
  return true;
}

void TFileLoad::PushBackLine(std::string line) {
  m_pushedBack = std::move(line);
  m_hasPushedBack = true;
}

void TFileLoad::LoadSet(const TFLSet& set) {
  TFLObject* object = nullptr;
  if (m_stats.Objects < kMaxObjects && set.Creator) object = set.Creator();
  if (object == nullptr) {
    // Its key lines do not begin with "P": the caller passes over them.
    ++m_stats.SkippedSections;
    return;
  }
  ++m_stats.Objects;
  CurrentObject = object;
  readKeyLines(set, *object);
}

void TFileLoad::readKeyLines(const TFLSet& set, TFLObject& object) {
  std::string line;
  while (ReadLine(line)) {
    if (line.empty()) continue;
    if (line[0] == 'P') {
      PushBackLine(std::move(line));
      return;
    }
    const std::string_view key = std::string_view(line).substr(0, line.find(' '));
    if (const TFLEintrag* entry = set.FindEntry(key)) {
      noteSeparator(*entry, line);
      entry->ReadValue(line, object);
    }
  }
}

void TFileLoad::noteSeparator(const TFLEintrag& entry, std::string_view line) {
  if (m_stats.DecimalSeparator != '\0' || dynamic_cast<const TFLEReal*>(&entry) == nullptr) return;
  const std::size_t skip = entry.Key.size() + 1;
  if (line.size() > skip) m_stats.DecimalSeparator = separatorOfNumber(line.substr(skip));
}

std::string TFileLoad::SectionText(const TFLSet& set, const TFLObject& object, bool exact) {
  std::string text;
  auto line = [&text](std::string_view l) {
    text += trimRight(l);
    text += "\r\n";
  };
  line(set.Name);
  std::string keyLine;
  for (const auto& entry : set.Entries) {
    if (!exact && entry->WrittenIf && !entry->WrittenIf(object)) continue;
    keyLine = entry->Key;
    keyLine += ' ';
    keyLine += exact ? entry->GetExactText(object) : entry->GetText(object);
    line(keyLine);
  }
  return text;
}

void TFileLoad::ReadSection(std::string_view text, const TFLSet& set, TFLObject& object) {
  MemoryBuffer buffer(text);
  std::istream in(&buffer);
  LineReader reader(in, text.size() + 1);
  m_reader = &reader;
  m_hasPushedBack = false;
  m_pushedBack.clear();
  std::string line;
  // Up to the section's name line; its key lines follow.
  while (ReadLine(line))
    if (!line.empty() && line[0] == 'P') break;
  readKeyLines(set, object);
  m_reader = nullptr;
  m_hasPushedBack = false;
  m_pushedBack.clear();
}

void TFileLoad::loadLines(const TFindSet* findSet) {
  std::string line;
  while (ReadLine(line)) {
    const TFLSet* set = line.empty() || line[0] != 'P' ? nullptr : findSet ? (*findSet)(line) : FindSet(line);
    if (set == nullptr) {
      if (!trimRight(line).empty()) ++m_stats.OtherLines;
      continue;
    }
    ++m_stats.Sections;
    LoadSet(*set);
  }
}

TFLLoadStats TFileLoad::LoadFromStream(std::istream& in) {
  LineReader reader(in);
  m_reader = &reader;
  m_hasPushedBack = false;
  m_pushedBack.clear();
  m_stats = {};
  loadLines(nullptr);
  m_reader = nullptr;
  m_hasPushedBack = false;
  m_pushedBack.clear();
  NumberSeparator = m_stats.DecimalSeparator;
  return m_stats;
}

TFLLoadStats TFileLoad::LoadFromBytes(std::string_view bytes) {
  MemoryBuffer buffer(bytes);
  std::istream in(&buffer);
  return LoadFromStream(in);
}

TFLLoadStats TFileLoad::LoadFromBytes(std::string_view bytes, const TFindSet& findSet) {
  MemoryBuffer buffer(bytes);
  std::istream in(&buffer);
  LineReader reader(in, bytes.size() + 1);
  m_reader = &reader;
  m_hasPushedBack = false;
  m_pushedBack.clear();
  m_stats = {};
  loadLines(&findSet);
  m_reader = nullptr;
  m_hasPushedBack = false;
  m_pushedBack.clear();
  return m_stats;
}

bool TFileLoad::LoadProject() {
  if (BeforeLoad) BeforeLoad();
  // Only regular files: a device or pipe could feed lines without end.
  std::error_code ec;
  if (ProjectFileName.empty() || !fs::is_regular_file(ProjectFileName, ec)) return false;
  std::ifstream in(ProjectFileName, std::ios::binary);
  if (!in) return false;
  LoadFromStream(in);
  return true;
}
