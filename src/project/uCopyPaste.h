#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <string>
#include <vector>

class QMimeData;
class TPXElement;

// What the clipboard offers to paste: the instruments of this run it names,
// while this instance wrote it and every one of them is still there; else
// the project text it carries (empty when none).
struct TClipboardPaste {
  std::vector<TPXElement*> Instruments;
  std::string Text;
};

// The bytes that carry an instrument reference on the clipboard: its serial
// number as an unsigned 32-bit little-endian value.
class TElementStream : public QBuffer {
 public:
  static constexpr int kSize = 4;

  // Empties the stream and writes the reference.
  void WriteElement(const TPXElement& element);
  void WriteReference(uint32_t serial);
  // Replaces the stream's contents by bytes read from the clipboard.
  void Fill(const QByteArray& bytes);
  // The reference at the start; Ok is false when fewer than 4 bytes are
  // there. Bytes after the first 4 are ignored.
  [[nodiscard]] uint32_t ReadElement(bool& Ok);
};

// Copies and pastes instruments by reference, in the program's own clipboard
// format. A reference is taken only from clipboard contents this instance
// wrote and still owns, so data of another program, of another running copy
// of this one or of an earlier run is never taken for an instrument here.
// GUI thread only.
class TCopyPaste {
 public:
  TCopyPaste();
  TCopyPaste(const TCopyPaste&) = delete;
  TCopyPaste& operator=(const TCopyPaste&) = delete;

  // The clipboard holds the instrument's reference and nothing else.
  void CopyElement(const TPXElement& element);
  // The clipboard holds the instruments' references (one after the other)
  // and, as plain text, their sections as the project file holds them: a
  // second running program, a text editor or this one after "Öffnen" reads
  // those.
  void CopyElements(const std::vector<TPXElement*>& elements, const std::string& sectionsText);
  // A text larger than a project file can be is not taken.
  TClipboardPaste PasteContent();
  // Success is true when the clipboard holds a reference this instance
  // wrote; the result is the instrument it names while that is still in
  // ElementList, else nullptr.
  TPXElement* PasteElement(bool& Success);

  // The format's name on the clipboard ("CF_PXELEMENT", as the platform
  // names registered formats).
  const QString ClipFormat;
  TElementStream ClipStream;

 private:
  // The contents this instance put on the clipboard; the clipboard deletes
  // them when anybody else replaces them, and the guard then turns null.
  QPointer<QMimeData> m_written;
};
