#pragma once

#include <atomic>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

// Project files: plain text made of sections, one per port and one per
// instrument. Each class describes its section once (a TFLSet of typed
// entries bound to its get/set operations); the engine below writes and reads
// any object through that description and knows no concrete class. Everything
// here runs on the GUI thread only, but for the two plain file functions
// that say otherwise; no member is shared with other threads.

// Common base of everything a project file stores: ports and instruments
// (an instrument is a QWidget and a TFLObject). Entries bind by static_cast
// from TFLObject to the class they were declared for.
class TFLObject {
public:
  virtual ~TFLObject() = default;
};

// Font as the file stores it; the widget layer converts it to and from QFont.
// A default-constructed TFLFont is the "fresh font" a font value starts from
// on reading: "Sans Serif" (the family every font configuration maps to the
// desktop's sans-serif face), 10 points, black, no style. A value that names
// all four labels restores name, size, colour and style exactly.
struct TFLFont {
  std::string Name = "Sans Serif";
  int32_t Size = 10;
  uint32_t Color = 0;  // $00BBGGRR
  bool Bold = false;
  bool Italic = false;
  bool StrikeOut = false;
  bool Underline = false;

  bool operator==(const TFLFont&) const = default;
};

namespace fl_detail {

template <class F>
struct CallableTraits : CallableTraits<decltype(&F::operator())> {};
template <class R, class C, class A, class... Rest>
struct CallableTraits<R (C::*)(A, Rest...) const> {
  using FirstArg = A;
};
template <class R, class C, class A, class... Rest>
struct CallableTraits<R (C::*)(A, Rest...)> {
  using FirstArg = A;
};
template <class R, class A, class... Rest>
struct CallableTraits<R (*)(A, Rest...)> {
  using FirstArg = A;
};

template <class M>
struct MemberClass;
template <class R, class T, class... A>
struct MemberClass<R (T::*)(A...)> {
  using type = T;
};
template <class R, class T, class... A>
struct MemberClass<R (T::*)(A...) const> {
  using type = T;
};
template <class R, class T, class... A>
struct MemberClass<R (T::*)(A...) noexcept> {
  using type = T;
};
template <class R, class T, class... A>
struct MemberClass<R (T::*)(A...) const noexcept> {
  using type = T;
};

// The class an operation works on: the class of a member function, or the
// (cv-ref stripped) type of a callable's first parameter.
template <class Op, bool = std::is_member_function_pointer_v<Op>>
struct ObjectClassOf {
  using type = std::remove_cvref_t<typename CallableTraits<Op>::FirstArg>;
};
template <class Op>
struct ObjectClassOf<Op, true> {
  using type = typename MemberClass<Op>::type;
};
template <class Op>
using ObjectClass = typename ObjectClassOf<Op>::type;

template <class T>
const T& as(const TFLObject& o) {
  static_assert(std::is_base_of_v<TFLObject, T>, "entries bind classes derived from TFLObject");
  assert(dynamic_cast<const T*>(&o) != nullptr);
  return static_cast<const T&>(o);
}

template <class T>
T& as(TFLObject& o) {
  static_assert(std::is_base_of_v<TFLObject, T>, "entries bind classes derived from TFLObject");
  assert(dynamic_cast<T*>(&o) != nullptr);
  return static_cast<T&>(o);
}

// Getter: `V (T::*)() const` or a callable taking `const T&`.
template <class V, class Op>
std::function<V(const TFLObject&)> makeGetter(Op get) {
  using T = ObjectClass<Op>;
  if constexpr (std::is_member_function_pointer_v<Op>)
    return [get](const TFLObject& o) -> V { return static_cast<V>((as<T>(o).*get)()); };
  else
    return [get](const TFLObject& o) -> V { return static_cast<V>(get(as<T>(o))); };
}

// Setter: `void (T::*)(V)` (or const V&) or a callable taking `T&` and the value.
template <class V, class Op>
std::function<void(TFLObject&, const V&)> makeSetter(Op set) {
  using T = ObjectClass<Op>;
  if constexpr (std::is_member_function_pointer_v<Op>)
    return [set](TFLObject& o, const V& v) { (as<T>(o).*set)(v); };
  else
    return [set](TFLObject& o, const V& v) { set(as<T>(o), v); };
}

// Font getter: either returns a TFLFont or fills the one handed to it.
template <class Op>
std::function<void(const TFLObject&, TFLFont&)> makeFontGetter(Op get) {
  using T = ObjectClass<Op>;
  if constexpr (std::is_member_function_pointer_v<Op>) {
    if constexpr (std::is_invocable_v<Op, const T&, TFLFont&>)
      return [get](const TFLObject& o, TFLFont& f) { (as<T>(o).*get)(f); };
    else
      return [get](const TFLObject& o, TFLFont& f) { f = (as<T>(o).*get)(); };
  } else {
    if constexpr (std::is_invocable_v<Op, const T&, TFLFont&>)
      return [get](const TFLObject& o, TFLFont& f) { get(as<T>(o), f); };
    else
      return [get](const TFLObject& o, TFLFont& f) { f = get(as<T>(o)); };
  }
}

}  // namespace fl_detail

// One key of a section: writes, reads and copies one value of an object.
// The base entry does nothing; the kinds below bind typed operations.
class TFLEintrag {
public:
  static constexpr std::size_t kMaxKeyLength = 16;

  explicit TFLEintrag(std::string key);
  virtual ~TFLEintrag() = default;
  TFLEintrag(const TFLEintrag&) = delete;
  TFLEintrag& operator=(const TFLEintrag&) = delete;

  // The value text of the bound value of `obj` (the key line minus key and blank).
  [[nodiscard]] virtual std::string GetText(const TFLObject& obj) const;
  // The same, but a text that the file form cannot hold (it has a double
  // quote, or blanks at its end) is written so that reading it back gives it
  // exactly; for texts kept in memory only (the undo history).
  [[nodiscard]] virtual std::string GetExactText(const TFLObject& obj) const { return GetText(obj); }
  // `line` is a key line of this entry; a value text the kind accepts goes to `obj`.
  virtual void ReadValue(std::string_view line, TFLObject& obj) const;
  virtual void ValueCopy(const TFLObject& source, TFLObject& destination) const;

  const std::string Key;
  // A key added to a section later: when set, its line is written only for
  // objects it answers true for (those off the default), so files that use
  // none of it are saved as they were before the key existed. Reading and
  // copying are unchanged.
  std::function<bool(const TFLObject&)> WrittenIf;

protected:
  // Everything after the key and the one character behind it.
  [[nodiscard]] std::string_view ValueText(std::string_view line) const;
};

// Typed entry with one getter and one setter; Traits supplies the text forms.
template <class V, class Traits>
class TFLESimple : public TFLEintrag {
public:
  using Value = V;
  using Getter = std::function<V(const TFLObject&)>;
  using Setter = std::function<void(TFLObject&, const V&)>;

  template <class G, class S>
  TFLESimple(std::string key, G get, S set)
      : TFLEintrag(std::move(key)),
        m_getter(fl_detail::makeGetter<V>(std::move(get))),
        m_setter(fl_detail::makeSetter<V>(std::move(set))) {}

  [[nodiscard]] std::string GetText(const TFLObject& obj) const override {
    return Traits::write(m_getter(obj));
  }
  [[nodiscard]] std::string GetExactText(const TFLObject& obj) const override {
    if constexpr (requires(const V& v) { Traits::writeExact(v); })
      return Traits::writeExact(m_getter(obj));
    else
      return GetText(obj);
  }
  void ReadValue(std::string_view line, TFLObject& obj) const override {
    const std::string_view text = ValueText(line);
    if (text.empty()) return;
    V v{};
    if (Traits::read(text, v)) m_setter(obj, v);
  }
  void ValueCopy(const TFLObject& source, TFLObject& destination) const override {
    m_setter(destination, m_getter(source));
  }

private:
  Getter m_getter;
  Setter m_setter;
};

namespace fl_detail {
struct IntegerText {
  static std::string write(int32_t v);
  static bool read(std::string_view text, int32_t& v);
};
struct RealText {
  static std::string write(double v);
  static bool read(std::string_view text, double& v);
};
struct BoolText {
  static std::string write(bool v);
  static bool read(std::string_view text, bool& v);
};
struct ColorText {
  static std::string write(uint32_t v);
  static bool read(std::string_view text, uint32_t& v);
};
struct StringText {
  static std::string write(const std::string& v);
  static std::string writeExact(const std::string& v);
  static bool read(std::string_view text, std::string& v);
};
}  // namespace fl_detail

// Written in decimal; read only as digits (no sign) that fit 32 bits.
class TFLEInteger : public TFLESimple<int32_t, fl_detail::IntegerText> {
  using TFLESimple::TFLESimple;
};
// Written in the project's decimal separator (TFileLoad::NumberSeparator);
// "." and "," both read.
class TFLEReal : public TFLESimple<double, fl_detail::RealText> {
  using TFLESimple::TFLESimple;
};
// "true" / "false"; a value beginning with either is read, case matters.
class TFLEBool : public TFLESimple<bool, fl_detail::BoolText> {
  using TFLESimple::TFLESimple;
};
// "$" and eight upper-case hex digits; any TextToInt form is read.
class TFLEColor : public TFLESimple<uint32_t, fl_detail::ColorText> {
  using TFLESimple::TFLESimple;
};
// Quoted text. A text that cannot be stored on one quoted line (it holds a
// double quote, CR or LF) is written as the key alone and so stays at its
// default on loading.
class TFLEString : public TFLESimple<std::string, fl_detail::StringText> {
  using TFLESimple::TFLESimple;
};

// Two unsigned-read integers, "x=X y=Y" (position or size).
class TFLEIntXY : public TFLEintrag {
public:
  using Getter = std::function<int32_t(const TFLObject&)>;
  using Setter = std::function<void(TFLObject&, const int32_t&)>;

  template <class GX, class SX, class GY, class SY>
  TFLEIntXY(std::string key, GX getX, SX setX, GY getY, SY setY)
      : TFLEintrag(std::move(key)),
        m_getterX(fl_detail::makeGetter<int32_t>(std::move(getX))),
        m_setterX(fl_detail::makeSetter<int32_t>(std::move(setX))),
        m_getterY(fl_detail::makeGetter<int32_t>(std::move(getY))),
        m_setterY(fl_detail::makeSetter<int32_t>(std::move(setY))) {}

  [[nodiscard]] std::string GetText(const TFLObject& obj) const override;
  void ReadValue(std::string_view line, TFLObject& obj) const override;
  void ValueCopy(const TFLObject& source, TFLObject& destination) const override;

  // The reading rule on a value text, for tests and fuzzing.
  [[nodiscard]] static bool ParseXY(std::string_view text, int32_t& x, int32_t& y);

private:
  Getter m_getterX;
  Setter m_setterX;
  Getter m_getterY;
  Setter m_setterY;
};

// name="N" size=S color=$C style=bold,italic,strikeout,underline
class TFLEFont : public TFLEintrag {
public:
  using Getter = std::function<void(const TFLObject&, TFLFont&)>;
  using Setter = std::function<void(TFLObject&, const TFLFont&)>;

  template <class G, class S>
  TFLEFont(std::string key, G get, S set)
      : TFLEintrag(std::move(key)),
        m_getter(fl_detail::makeFontGetter(std::move(get))),
        m_setter(fl_detail::makeSetter<TFLFont>(std::move(set))) {}

  [[nodiscard]] std::string GetText(const TFLObject& obj) const override;
  void ReadValue(std::string_view line, TFLObject& obj) const override;
  void ValueCopy(const TFLObject& source, TFLObject& destination) const override;

  [[nodiscard]] static std::string FontToText(const TFLFont& font);
  // Applies the labels found in `text` to `font`; missing labels leave it as is.
  static void ApplyText(std::string_view text, TFLFont& font);

private:
  Getter m_getter;
  Setter m_setter;
};

// The section description of one port or instrument class.
class TFLSet {
public:
  static constexpr std::size_t kMaxNameLength = 16;
  using CreatorFn = std::function<TFLObject*()>;

  // `name` begins with "P"; `creator` makes a new object with the class
  // defaults, registered wherever the class keeps its objects (the loader
  // does not own it); it may return nullptr when it cannot make one.
  TFLSet(std::string name, CreatorFn creator);
  TFLSet(const TFLSet&) = delete;
  TFLSet& operator=(const TFLSet&) = delete;

  // Appends an entry; the order of calls is the order of the key lines.
  //   set.Add<TFLEInteger>("framewidth", &TPXElement::FrameWidthValue, &TPXElement::SetFrameWidth);
  //   set.Add<TFLEIntXY>("position", &T::Left, &T::SetLeft, &T::Top, &T::SetTop);
  //   set.Add<TFLEString>("port", [](const TComPort& p) { return p.Port; },
  //                               [](TComPort& p, const std::string& v) { p.Port = v; });
  template <class Kind, class... Ops>
  Kind& Add(std::string key, Ops... ops) {
    static_assert(std::is_base_of_v<TFLEintrag, Kind>);
    auto entry = std::make_unique<Kind>(std::move(key), std::move(ops)...);
    Kind& ref = *entry;
    addEntry(std::move(entry));
    return ref;
  }

  // Copies every entry's value from `source` to `destination`, in entry order.
  void ValueCopy(const TFLObject& source, TFLObject& destination) const;
  // The entry whose key equals `key` exactly, or nullptr.
  [[nodiscard]] const TFLEintrag* FindEntry(std::string_view key) const;

  const std::string Name;
  std::vector<std::unique_ptr<TFLEintrag>> Entries;
  CreatorFn Creator;

private:
  void addEntry(std::unique_ptr<TFLEintrag> entry);
};

// One object to save: its set (nullptr when the class has none) and whether
// it is a child that the file leaves out (the extra curves of a chart).
struct TFLSaveItem {
  TFLObject* Object = nullptr;
  const TFLSet* Set = nullptr;
  bool IsChild = false;
};

// What one load did, beyond the plain success of LoadProject.
struct TFLLoadStats {
  std::size_t Objects = 0;          // objects created
  std::size_t SkippedSections = 0;  // known sections passed over (object cap, creator gave none)
  std::size_t CutLines = 0;         // lines longer than kMaxLineLength, cut
  std::size_t Sections = 0;         // lines that began a known section, passed over or not
  std::size_t OtherLines = 0;       // lines with more than blanks outside every known section
  // The decimal separator of the first number with a fraction, or '\0'
  // when no number had one.
  char DecimalSeparator = '\0';

  // Text in which not one known section begins: whatever the file is, it is
  // not a project. An empty file is an empty project.
  [[nodiscard]] bool NoProject() const { return Sections == 0 && OtherLines > 0; }
};

// Writes `text` to the project file `fileName` as TFileLoad::SaveProject
// does, through a TFileReplace: the file is replaced only after the whole
// text was written and synced, and on failure (also where no temporary file
// can be made beside it) it stays byte for byte as it was; `err` (when given)
// receives the system's error number of the failure, or 0. Touches nothing
// but the file system, so it may run on any thread. Once `abandoned` (when
// given) is true before the replacing step, the temporary file is removed
// and the old file kept: a save given up on never lands later.
[[nodiscard]] bool WriteProjectFile(const std::string& fileName, std::string_view text,
                                    const std::atomic<bool>* abandoned = nullptr, int* err = nullptr);

// Why a project file could not be read into memory.
enum class TProjectRead { Ok, Missing, Folder, NotRegular, NoPermission, Unreadable, TooLarge };
// Far beyond any project (5 000 instruments take about 2 MB): a larger file
// is refused before it is read, so no file can make an open hold more.
inline constexpr std::size_t kMaxProjectBytes = 256u * 1024 * 1024;
// Reads a regular file whole into `bytes`. Touches nothing but the file
// system, so it may run on any thread; gives up between reads once
// `abandoned` is true.
TProjectRead ReadProjectFile(const std::string& fileName, std::string& bytes,
                             const std::atomic<bool>* abandoned = nullptr,
                             std::size_t maxBytes = kMaxProjectBytes);

// The registry of section descriptions and the reader/writer of project files.
// One instance lives for the whole run (made at start-up before the first set).
class TFileLoad {
public:
  // Outside files are bounded: a longer line is cut (the rest of it is read
  // past without being kept), and sections beyond the object cap are passed
  // over whole, so no file can make the loader hold more than this.
  static constexpr std::size_t kMaxLineLength = 64 * 1024;
  static constexpr std::size_t kMaxObjects = 10000;
  static constexpr std::string_view kNoSetMessage = "PXFileLoadSet not assigned in Unit uInit!";

  TFileLoad() = default;
  TFileLoad(const TFileLoad&) = delete;
  TFileLoad& operator=(const TFileLoad&) = delete;

  // Creates a set, appends it to FileSetList and makes it the CurrentSet.
  TFLSet& NewSet(std::string name, TFLSet::CreatorFn creator);
  [[nodiscard]] const std::vector<std::unique_ptr<TFLSet>>& FileSetList() const { return m_sets; }
  // The first set whose Name `line` begins with (the loader's rule), or nullptr.
  [[nodiscard]] const TFLSet* FindSet(std::string_view line) const;

  // Writes ports, then instruments, to ProjectFileName. The file is replaced
  // only after the whole text was written and synced; on failure (also
  // where no temporary file can be made beside it) the old file stays byte
  // for byte as it was and false is returned.
  [[nodiscard]] bool SaveProject(const std::vector<TFLSaveItem>& ports,
                                 const std::vector<TFLSaveItem>& instruments);
  // Reads ProjectFileName (a regular file) and creates one object per known
  // section. False only when the file cannot be opened; what it holds never fails.
  [[nodiscard]] bool LoadProject();

  // Stream cores of the two (for tests and fuzzing). Lines end in CR LF.
  [[nodiscard]] bool SaveToStream(std::ostream& out, const std::vector<TFLSaveItem>& ports,
                                  const std::vector<TFLSaveItem>& instruments);
  TFLLoadStats LoadFromStream(std::istream& in);
  TFLLoadStats LoadFromBytes(std::string_view bytes);
  // The same, but a section line is looked up by `findSet` in place of the
  // set list, so a caller can take some classes' sections and pass over all
  // others whole (a paste takes instruments, never ports).
  using TFindSet = std::function<const TFLSet*(std::string_view line)>;
  TFLLoadStats LoadFromBytes(std::string_view bytes, const TFindSet& findSet);
  [[nodiscard]] const TFLLoadStats& LastLoadStats() const { return m_stats; }

  // One object's section as text, lines ending in CR LF. `exact` writes
  // also the keys written only off their default, and texts by
  // GetExactText, so that reading the text back into a changed object
  // restores every value (for the undo history, never for files).
  [[nodiscard]] static std::string SectionText(const TFLSet& set, const TFLObject& object, bool exact = false);
  // Reads the key lines of the first section of `text` into `object`, by
  // the loader's rules (lines before the section's name line are skipped).
  void ReadSection(std::string_view text, const TFLSet& set, TFLObject& object);

  // Single steps, valid while a save or load runs.
  void WriteSet(const TFLSet& set);
  void LoadSet(const TFLSet& set);
  void WriteLine(std::string_view text);
  [[nodiscard]] bool ReadLine(std::string& line);
  void PushBackLine(std::string line);

  TFLSet* CurrentSet = nullptr;
  TFLObject* CurrentObject = nullptr;
  std::string ProjectFileName;
  // The decimal separator numbers are saved with: the one the loaded file
  // used, so that a project saved unchanged stays byte for byte the same
  // on a computer of another language. '\0' (a new project, or a file
  // without fractions) writes the program's, as the property rows show it.
  // Every load sets it; New sets it back.
  char NumberSeparator = '\0';
  // Shows "PXFileLoadSet not assigned in Unit uInit!" (the GUI installs a message box).
  std::function<void(std::string_view)> ShowMessage = [](std::string_view) {};
  // Runs first in LoadProject, so no property row stays bound to an object
  // about to be replaced (the GUI installs HideListing).
  std::function<void()> BeforeLoad = [] {};

private:
  class LineReader;
  void loadLines(const TFindSet* findSet);
  // The key lines up to the next section line, applied to `object`.
  void readKeyLines(const TFLSet& set, TFLObject& object);
  // Keeps the separator of the first number with a fraction in m_stats.
  void noteSeparator(const TFLEintrag& entry, std::string_view line);

  std::vector<std::unique_ptr<TFLSet>> m_sets;
  std::ostream* m_out = nullptr;
  LineReader* m_reader = nullptr;
  std::string m_pushedBack;
  bool m_hasPushedBack = false;
  TFLLoadStats m_stats;
};
