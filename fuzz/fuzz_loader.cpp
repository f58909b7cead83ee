// Loads arbitrary bytes as a project file through sections of every entry
// kind, then checks that saving is stable: what was saved once from a loaded
// project loads and saves again to the same bytes.
#include "project/uFileLoader.h"
#include "protocol/uConvert.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

// A polymorphic base placed before TFLObject puts Element's TFLObject part at a non-zero offset,
// so every conversion between Element* and TFLObject* has to adjust the pointer.
struct Padding {
  virtual ~Padding() = default;
  long m_pad = 0;
};

// These defaults are what a port keeps when its section leaves a line out.
struct Port : TFLObject {
  std::string Name = "COM5";
  int32_t Baudrate = 115200;
  char Parity = 'N';
};

struct Element : Padding, TFLObject {
  std::string Denom;
  std::string Source;
  int32_t Left = 0, Top = 0, Width = 100, Height = 50;
  bool Show = false;
  double Min = 0, Max = 100;
  uint32_t Color = 0x00C0C0C0;
  int32_t FrameWidth = 6;
  TFLFont Font;

  // Exposed as member pointers so Add is driven both through these and through lambdas.
  int32_t GetLeft() const { return Left; }
  void SetLeft(int32_t v) { Left = v; }
  int32_t GetTop() const { return Top; }
  void SetTop(int32_t v) { Top = v; }
  TFLFont GetFont() const { return Font; }
  void SetFont(const TFLFont& f) { Font = f; }
};

struct World {
  TFileLoad Loader;
  std::vector<std::unique_ptr<TFLObject>> Objects;
  std::vector<TFLSaveItem> Ports, Instruments;

  World() {
    // Each section the loader meets calls this factory, which makes an object and records it, with
    // its set, in the list that SaveToStream later writes from.
    TFLSet& port = Loader.NewSet("PXCOMPORT", [this] { return make<Port>(Ports, m_portSet); });
    port.Add<TFLEString>("port", [](const Port& p) { return p.Name; },
                         [](Port& p, const std::string& v) { p.Name = v.substr(0, 255); });
    port.Add<TFLEInteger>("baudrate", [](const Port& p) { return p.Baudrate; },
                          [](Port& p, int32_t v) { p.Baudrate = v; });
    port.Add<TFLEString>("parity", [](const Port& p) { return std::string(1, p.Parity); },
                         [](Port& p, const std::string& v) {
                           // An empty value keeps the previous parity, and only the first
                           // character of a longer one is kept.
                           if (!v.empty()) p.Parity = v[0];
                         });
    // The factory reads m_portSet only when a section is loaded, so setting it after NewSet is
    // still in time.
    m_portSet = &port;

    TFLSet& el = Loader.NewSet("PXNUMERICDISP", [this] { return make<Element>(Instruments, m_elementSet); });
    el.Add<TFLEString>("denom", [](const Element& e) { return e.Denom; },
                       [](Element& e, const std::string& v) { e.Denom = v.substr(0, 32); });
    el.Add<TFLEString>("source", [](const Element& e) { return e.Source; },
                       [](Element& e, const std::string& v) { e.Source = v.substr(0, 255); });
    // Left/Top through member functions, Width/Height through lambdas: both forms of the two-value
    // entry.
    el.Add<TFLEIntXY>("position", &Element::GetLeft, &Element::SetLeft, &Element::GetTop, &Element::SetTop);
    el.Add<TFLEIntXY>("size", [](const Element& e) { return e.Width; }, [](Element& e, int32_t v) { e.Width = v; },
                      [](const Element& e) { return e.Height; }, [](Element& e, int32_t v) { e.Height = v; });
    el.Add<TFLEBool>("showName", [](const Element& e) { return e.Show; }, [](Element& e, bool v) { e.Show = v; });
    el.Add<TFLEReal>("min", [](const Element& e) { return e.Min; }, [](Element& e, double v) { e.Min = v; });
    el.Add<TFLEReal>("max", [](const Element& e) { return e.Max; }, [](Element& e, double v) { e.Max = v; });
    el.Add<TFLEFont>("font", &Element::GetFont, &Element::SetFont);
    el.Add<TFLEColor>("frameColor", [](const Element& e) { return e.Color; },
                      [](Element& e, uint32_t v) { e.Color = v; });
    el.Add<TFLEInteger>("framewidth", [](const Element& e) { return e.FrameWidth; },
                        [](Element& e, int32_t v) { e.FrameWidth = v; });
    m_elementSet = &el;
  }

  template <class T>
  TFLObject* make(std::vector<TFLSaveItem>& list, const TFLSet* set) {
    // Objects owns every instance, while the save list keeps only raw pointers to them.
    Objects.push_back(std::make_unique<T>());
    list.push_back({Objects.back().get(), set, false});
    return Objects.back().get();
  }

  std::string load(std::string_view bytes) {
    Loader.LoadFromBytes(bytes);
    // However many sections the bytes hold, the loader must stop at kMaxObjects.
    if (Objects.size() > TFileLoad::kMaxObjects) std::abort();
    std::ostringstream out;
    // Saving a loaded project must never fail.
    if (!Loader.SaveToStream(out, Ports, Instruments)) std::abort();
    return out.str();
  }

  const TFLSet* m_portSet = nullptr;
  const TFLSet* m_elementSet = nullptr;
};

// A lone CR or LF, a missing final CR LF, or a last character below 33 (blank or control) rejects
// the text.
bool wellFormed(std::string_view saved) {
  // Every line ends in CR LF and carries no trailing blank or control character.
  std::size_t from = 0;
  while (from < saved.size()) {
    const std::size_t end = saved.find("\r\n", from);
    if (end == std::string_view::npos) return false;
    const std::string_view line = saved.substr(from, end - from);
    if (line.find_first_of("\r\n") != std::string_view::npos) return false;
    if (!line.empty() && static_cast<unsigned char>(line.back()) < 33) return false;
    from = end + 2;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // The low bit of the first byte picks the separator, so real values are written and read under
  // both settings.
  SetDecimalSeparator(size > 0 && (data[0] & 1) ? ',' : '.');

  World first;
  // A fresh World for each pass keeps any state from carrying over between loads.
  const std::string s1 = first.load(bytes);
  if (!wellFormed(s1)) std::abort();

  World second;
  const std::string s2 = second.load(s1);
  World third;
  const std::string s3 = third.load(s2);
  // Stability is asked only from the second save on: s1 may still differ from s2, but s2 must
  // reproduce itself exactly.
  if (s2 != s3) std::abort();
  return 0;
}
