/*
 * Puts instrument references on the clipboard in the program's own format and reads them back. A
 * reference is an instrument's serial number, written and read through TElementStream as four
 * little-endian bytes; several references are simply concatenated. Pasting trusts those bytes only
 * while the clipboard still holds the very QMimeData this instance created, tracked by m_written.
 * Each serial is then resolved with FindElementBySerial, and PasteContent otherwise falls back to
 * the plain project text.
 */
#include "uCopyPaste.h"

#include "instruments/uPXControls.h"
#include "project/uFileLoader.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace {

// Qt's name for a registered clipboard format; on Windows it is registered
// under exactly "CF_PXELEMENT", elsewhere it is a MIME type of that name.
const char* const kClipFormat = "application/x-qt-windows-mime;value=\"CF_PXELEMENT\"";

}  // namespace

void TElementStream::WriteReference(uint32_t serial) {
  close();
  // Low byte first: serial 0x01020304 becomes the bytes 04 03 02 01.
  const char bytes[kSize] = {static_cast<char>(serial & 0xFF), static_cast<char>((serial >> 8) & 0xFF),
                             static_cast<char>((serial >> 16) & 0xFF), static_cast<char>((serial >> 24) & 0xFF)};
  setData(bytes, kSize);
}

void TElementStream::WriteElement(const TPXElement& element) { WriteReference(element.SerialNumber); }

void TElementStream::Fill(const QByteArray& bytes) {
  close();
  setData(bytes);
}

uint32_t TElementStream::ReadElement(bool& Ok) {
  Ok = false;
  // Fill and WriteReference close the buffer, so reading reopens it, and seek(0) starts at the
  // first byte whatever was read before.
  if (!isOpen() && !open(QIODevice::ReadOnly)) return 0;
  seek(0);
  char bytes[kSize];
  const qint64 got = read(bytes, kSize);
  close();
  if (got != kSize) return 0;
  Ok = true;
  uint32_t value = 0;
  // Walks from the last byte back to rebuild the little-endian value, so bytes 04 03 02 01 give
  // 0x01020304.
  for (int i = kSize - 1; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[i]);
  return value;
}

// ---------------------------------------------------------------------------

TCopyPaste::TCopyPaste() : ClipFormat(QString::fromLatin1(kClipFormat)) {}

void TCopyPaste::CopyElement(const TPXElement& element) {
  ClipStream.WriteElement(element);
  auto* mime = new QMimeData;
  mime->setData(ClipFormat, ClipStream.data());
  // Kept before the clipboard takes ownership; the QPointer turns null once the clipboard deletes
  // it, or at once when there is no clipboard and the object is deleted below.
  m_written = mime;
  if (QClipboard* clipboard = QGuiApplication::clipboard()) {
    clipboard->setMimeData(mime);
  } else {
    delete mime;
  }
}

TPXElement* TCopyPaste::PasteElement(bool& Success) {
  Success = false;
  // Emptied first, so a failed paste leaves no stale reference in the stream.
  ClipStream.Fill(QByteArray());
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (!clipboard || !m_written) return nullptr;
  const QMimeData* mime = clipboard->mimeData();
  // Compared by identity: only the very object this instance handed over
  // counts, whatever another writer put under the same format.
  if (mime != m_written.data() || !mime->hasFormat(ClipFormat)) return nullptr;
  ClipStream.Fill(mime->data(ClipFormat));
  bool ok = false;
  const uint32_t serial = ClipStream.ReadElement(ok);
  if (!ok) return nullptr;
  Success = true;
  return FindElementBySerial(serial);
}

void TCopyPaste::CopyElements(const std::vector<TPXElement*>& elements, const std::string& sectionsText) {
  QByteArray references;
  for (const TPXElement* e : elements) {
    if (!e) continue;
    ClipStream.WriteElement(*e);
    // Each WriteElement replaces the stream's contents, so its bytes are appended here; two
    // instruments give 8 bytes.
    references += ClipStream.data();
  }
  if (references.isEmpty()) return;
  ClipStream.Fill(references);
  auto* mime = new QMimeData;
  mime->setData(ClipFormat, references);
  if (!sectionsText.empty()) mime->setText(QString::fromStdString(sectionsText));
  m_written = mime;
  if (QClipboard* clipboard = QGuiApplication::clipboard()) {
    clipboard->setMimeData(mime);
  } else {
    delete mime;
  }
}

TClipboardPaste TCopyPaste::PasteContent() {
  TClipboardPaste content;
  QClipboard* clipboard = QGuiApplication::clipboard();
  const QMimeData* mime = clipboard ? clipboard->mimeData() : nullptr;
  if (!mime) return content;
  if (m_written && mime == m_written.data() && mime->hasFormat(ClipFormat)) {
    const QByteArray references = mime->data(ClipFormat);
    // Steps through the references 4 bytes at a time: a trailing piece shorter than 4 bytes is
    // skipped, and fewer than 4 bytes in all count as no reference.
    bool all = references.size() >= TElementStream::kSize;
    for (qsizetype at = 0; all && at + TElementStream::kSize <= references.size(); at += TElementStream::kSize) {
      ClipStream.Fill(references.mid(at, TElementStream::kSize));
      bool ok = false;
      TPXElement* e = FindElementBySerial(ClipStream.ReadElement(ok));
      all = ok && e != nullptr;
      if (all) content.Instruments.push_back(e);
    }
    if (all) return content;
    // One of them is gone: the text still holds every one as copied.
    content.Instruments.clear();
  }
  if (!mime->hasText()) return content;
  const QByteArray text = mime->text().toUtf8();
  // Text longer than kMaxProjectBytes is dropped, leaving Text empty.
  if (static_cast<std::size_t>(text.size()) <= kMaxProjectBytes) content.Text = text.toStdString();
  return content;
}
