/*
 * Builds a file loader with four sections, two for ports and two for instruments, whose entries
 * are bound through base-class member functions, lambdas on plain fields, and a font getter that
 * fills its argument. Each section's factory lambda goes through Add, which keeps the new object
 * in Items together with its set and a port flag. Ports and Instruments split Items by that flag
 * into save lists in creation order, and SaveText passes both lists to Loader.SaveToStream. The
 * factory lambdas capture this, so a FakeProject must stay at one address for as long as its
 * loader can still create objects.
 */
#pragma once

#include "project/uFileLoader.h"

#include <memory>
#include <sstream>
#include <string>
#include <vector>

// Small stand-ins for the ports and instruments: the same sections, keys and
// defaults as the real classes, bound the ways the real classes bind them
// (member functions of a base class, lambdas on plain fields, a font getter
// that fills the font handed to it).

// Comes first in the instruments' bases, as QWidget does, so binding has to
// adjust the object address when it casts from TFLObject.
struct FakeWidget {
  virtual ~FakeWidget() = default;
  // The four ints give this base a real size, so in every instrument the TFLObject part starts
  // after them rather than at the object's own address.
  int m_widgetPadding[4] = {1, 2, 3, 4};
};

// The port classes are bound only through lambdas in the constructor. Their defaults are what a
// save writes for a port nobody has touched.
struct FakeComPort : TFLObject {
  std::string Port = "COM5";
  int32_t Baudrate = 115200;
  int32_t Databit = 8;
  char Parity = 'N';
  int32_t Stopbit = 0;
};

struct FakeUdpPort : TFLObject {
  std::string Ip = "192.168.2.8";
  std::string Port = "15005";
  std::string ClientIp = "192.168.2.7";
  std::string ClientPort = "15005";
};

// Common settings of every instrument, bound once through the base class.
class FakeElement : public FakeWidget, public TFLObject {
public:
  const std::string& Denom() const { return m_denom; }
  // Cuts the text to its first 32 characters: a 40-character name keeps 32, and a shorter one is
  // kept whole.
  void SetDenom(const std::string& v) { m_denom = v.substr(0, 32); }
  const std::string& Source() const { return m_source; }
  // Keeps at most 255 characters, the same rule as the name with a larger limit.
  void SetSource(const std::string& v) { m_source = v.substr(0, 255); }
  int Left() const { return m_left; }
  // This setter and SetTop each append their name to Log, so after one position entry is loaded
  // Log shows the order in which the entry called them, e.g. {"left", "top"}.
  void SetLeft(int v) { m_left = v; Log.push_back("left"); }
  int Top() const { return m_top; }
  void SetTop(int v) { m_top = v; Log.push_back("top"); }
  int Width() const { return m_width; }
  // The size setters write nothing to Log, so only the position entry shows up there.
  void SetWidth(int v) { m_width = v; }
  int Height() const { return m_height; }
  void SetHeight(int v) { m_height = v; }
  uint32_t FrameColor() const { return m_frameColor; }
  void SetFrameColor(uint32_t v) { m_frameColor = v; }
  int32_t FrameWidthValue() const { return m_frameWidth; }
  void SetFrameWidth(int32_t v) { m_frameWidth = v; }

  std::vector<std::string> Log;  // order of the position setters

protected:
  std::string m_denom;
  std::string m_source;
  int m_left = 0;
  int m_top = 0;
  int m_width = 100;
  int m_height = 50;
  uint32_t m_frameColor = 0x00C0C0C0;
  int32_t m_frameWidth = 6;
};

class FakeButton : public FakeElement {
public:
  // Every button entry is bound through member functions, some declared here and some inherited
  // from FakeElement.
  bool ShowDenom() const { return m_showDenom; }
  void SetShowDenom(bool v) { m_showDenom = v; }
  bool ShowSource() const { return m_showSource; }
  void SetShowSource(bool v) { m_showSource = v; }
  bool DoubleNotify() const { return m_doubleNotify; }
  void SetDoubleNotify(bool v) { m_doubleNotify = v; }
  // Returns the font by value, unlike FakeChart::FillFont, so the font entry is used with both
  // getter shapes.
  TFLFont Font() const { return m_font; }
  void SetFont(const TFLFont& f) { m_font = f; }

private:
  bool m_showDenom = false;
  bool m_showSource = false;
  bool m_doubleNotify = false;
  TFLFont m_font{"Segoe UI", 9, 0, false, false, false, false};
};

// Holds one value of every entry kind, and the key "source1" that is a
// prefix of the key "source1Active".
class FakeChart : public FakeElement {
public:
  // Writes the stored font into the caller's font instead of returning it.
  void FillFont(TFLFont& f) const { f = Font; }

  std::string Source1 = "#1";
  bool Source1Active = false;
  double YMin = 0;
  double YMax = 100;
  // A real far below 1, for checking that saving and loading keep such a small value.
  double Tiny = 1e-9;
  uint32_t BckGndColor = 0x00FFFFFF;
  int32_t Count = 4;
  TFLFont Font;
};

// A loader with the four sections, and the ports and instruments it creates.
struct FakeProject {
  // One created object. IsPort decides whether Ports or Instruments lists it.
  struct Item {
    std::unique_ptr<TFLObject> Object;
    // Not owned: it points to a set that lives in Loader.
    const TFLSet* Set;
    bool IsPort;
  };

  FakeProject();

  TFileLoad Loader;
  const TFLSet* ComSet = nullptr;
  const TFLSet* UdpSet = nullptr;
  const TFLSet* ChartSet = nullptr;
  const TFLSet* ButtonSet = nullptr;
  std::vector<Item> Items;  // in creation order

  template <class T>
  T* Add(const TFLSet* set, bool isPort) {
    // The object lives on the heap, so the raw pointer stays valid when Items grows and moves its
    // unique_ptrs.
    auto obj = std::make_unique<T>();
    T* raw = obj.get();
    Items.push_back({std::move(obj), set, isPort});
    return raw;
  }
  std::vector<TFLSaveItem> Ports() const;
  std::vector<TFLSaveItem> Instruments() const;
  std::string SaveText();
  template <class T>
  std::vector<T*> All() const {
    std::vector<T*> out;
    // Keeps creation order and skips objects of other types, e.g. All<FakeElement>() gives the
    // charts and buttons but no ports.
    for (const auto& i : Items)
      if (auto* p = dynamic_cast<T*>(i.Object.get())) out.push_back(p);
    return out;
  }
};

inline FakeProject::FakeProject() {
  {
    // The lambda reads ComSet only when it runs, by which time ComSet holds &s (assigned at the
    // end of this block), so each created port records its real set and not nullptr.
    TFLSet& s = Loader.NewSet("PXCOMPORT", [this] { return Add<FakeComPort>(ComSet, true); });
    s.Add<TFLEString>("port", [](const FakeComPort& p) { return p.Port; },
                      [](FakeComPort& p, const std::string& v) { p.Port = v; });
    s.Add<TFLEInteger>("baudrate", [](const FakeComPort& p) { return p.Baudrate; },
                       [](FakeComPort& p, int32_t v) { p.Baudrate = v; });
    s.Add<TFLEInteger>("databit", [](const FakeComPort& p) { return p.Databit; },
                       [](FakeComPort& p, int32_t v) { p.Databit = v; });
    // Parity is one char and is saved as a one-character string. The setter takes the first
    // character ("E" gives 'E') and leaves Parity unchanged on an empty string.
    s.Add<TFLEString>("parity", [](const FakeComPort& p) { return std::string(1, p.Parity); },
                      [](FakeComPort& p, const std::string& v) {
                        if (!v.empty()) p.Parity = v[0];
                      });
    s.Add<TFLEInteger>("stopbit", [](const FakeComPort& p) { return p.Stopbit; },
                       [](FakeComPort& p, int32_t v) { p.Stopbit = v; });
    ComSet = &s;
  }
  {
    TFLSet& s = Loader.NewSet("PXUDPPORT", [this] { return Add<FakeUdpPort>(UdpSet, true); });
    s.Add<TFLEString>("ip", [](const FakeUdpPort& p) { return p.Ip; },
                      [](FakeUdpPort& p, const std::string& v) { p.Ip = v; });
    s.Add<TFLEString>("port", [](const FakeUdpPort& p) { return p.Port; },
                      [](FakeUdpPort& p, const std::string& v) { p.Port = v; });
    s.Add<TFLEString>("clientIp", [](const FakeUdpPort& p) { return p.ClientIp; },
                      [](FakeUdpPort& p, const std::string& v) { p.ClientIp = v; });
    s.Add<TFLEString>("clientPort", [](const FakeUdpPort& p) { return p.ClientPort; },
                      [](FakeUdpPort& p, const std::string& v) { p.ClientPort = v; });
    UdpSet = &s;
  }
  {
    TFLSet& s = Loader.NewSet("PXMULTITIMECHART", [this] { return Add<FakeChart>(ChartSet, false); });
    // Bound through FakeElement member pointers, so the chart object must be reached through its
    // FakeElement base.
    s.Add<TFLEString>("denom", &FakeElement::Denom, &FakeElement::SetDenom);
    s.Add<TFLEString>("source1", [](const FakeChart& c) { return c.Source1; },
                      [](FakeChart& c, const std::string& v) { c.Source1 = v; });
    // Added after "source1", whose key is a prefix of this one.
    s.Add<TFLEBool>("source1Active", [](const FakeChart& c) { return c.Source1Active; },
                    [](FakeChart& c, bool v) { c.Source1Active = v; });
    // Left/SetLeft form the first value of the pair and Top/SetTop the second.
    s.Add<TFLEIntXY>("position", &FakeElement::Left, &FakeElement::SetLeft, &FakeElement::Top,
                     &FakeElement::SetTop);
    s.Add<TFLEReal>("yMin", [](const FakeChart& c) { return c.YMin; },
                    [](FakeChart& c, double v) { c.YMin = v; });
    s.Add<TFLEReal>("yMax", [](const FakeChart& c) { return c.YMax; },
                    [](FakeChart& c, double v) { c.YMax = v; });
    s.Add<TFLEReal>("tiny", [](const FakeChart& c) { return c.Tiny; },
                    [](FakeChart& c, double v) { c.Tiny = v; });
    s.Add<TFLEInteger>("count", [](const FakeChart& c) { return c.Count; },
                       [](FakeChart& c, int32_t v) { c.Count = v; });
    // Mixes the filling getter with a lambda setter on the plain Font field.
    s.Add<TFLEFont>("font", &FakeChart::FillFont, [](FakeChart& c, const TFLFont& f) { c.Font = f; });
    s.Add<TFLEColor>("bckGndColor", [](const FakeChart& c) { return c.BckGndColor; },
                     [](FakeChart& c, uint32_t v) { c.BckGndColor = v; });
    // The key "framewidth" reads through FrameWidthValue, whose name differs from the key.
    s.Add<TFLEInteger>("framewidth", &FakeElement::FrameWidthValue, &FakeElement::SetFrameWidth);
    ChartSet = &s;
  }
  {
    TFLSet& s = Loader.NewSet("PXBUTTON", [this] { return Add<FakeButton>(ButtonSet, false); });
    s.Add<TFLEString>("denom", &FakeElement::Denom, &FakeElement::SetDenom);
    s.Add<TFLEString>("source", &FakeElement::Source, &FakeElement::SetSource);
    s.Add<TFLEBool>("showDenom", &FakeButton::ShowDenom, &FakeButton::SetShowDenom);
    s.Add<TFLEBool>("showSource", &FakeButton::ShowSource, &FakeButton::SetShowSource);
    s.Add<TFLEIntXY>("position", &FakeElement::Left, &FakeElement::SetLeft, &FakeElement::Top,
                     &FakeElement::SetTop);
    // The same pair kind as position, over width and height, which are not logged.
    s.Add<TFLEIntXY>("size", &FakeElement::Width, &FakeElement::SetWidth, &FakeElement::Height,
                     &FakeElement::SetHeight);
    s.Add<TFLEBool>("doubleNotify", &FakeButton::DoubleNotify, &FakeButton::SetDoubleNotify);
    // The button's font entry uses the value-returning getter and the member setter.
    s.Add<TFLEFont>("font", &FakeButton::Font, &FakeButton::SetFont);
    s.Add<TFLEColor>("frameColor", &FakeElement::FrameColor, &FakeElement::SetFrameColor);
    s.Add<TFLEInteger>("framewidth", &FakeElement::FrameWidthValue, &FakeElement::SetFrameWidth);
    ButtonSet = &s;
  }
}

inline std::vector<TFLSaveItem> FakeProject::Ports() const {
  // Each item refers to an object in Items without owning it, so the list is valid only while this
  // project lives.
  std::vector<TFLSaveItem> out;
  for (const auto& i : Items)
    if (i.IsPort) out.push_back({i.Object.get(), i.Set, false});
  return out;
}

inline std::vector<TFLSaveItem> FakeProject::Instruments() const {
  // The same filter reversed: charts and buttons in creation order.
  std::vector<TFLSaveItem> out;
  for (const auto& i : Items)
    if (!i.IsPort) out.push_back({i.Object.get(), i.Set, false});
  return out;
}

inline std::string FakeProject::SaveText() {
  std::ostringstream out;
  const bool ok = Loader.SaveToStream(out, Ports(), Instruments());
  // A failed save gives a marker text instead of partial output, so a test comparing the text
  // fails visibly.
  return ok ? out.str() : std::string("<save failed>");
}
