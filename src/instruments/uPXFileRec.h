#pragma once

#include "uFileRecCore.h"
#include "uPXControls.h"

#include <QDateTime>
#include <QLabel>
#include <QLocale>
#include <QString>

#include <cstdint>
#include <functional>
#include <string>

// Writes every numeric value of its input formula into a text file, one line
// per value, optionally numbered and time-stamped. It opens its file when the
// connection is made and closes it when the connection ends; it is seen only
// in edit mode (and in the compile-state view).
//
// Threads: SetPendingValue runs on a receive thread (or on the GUI thread for
// the manual receive) and only appends to the sample buffer. Everything else,
// the file included, runs on the GUI thread; the refresh pass calls
// UpdateDisplay after releasing DecodeLock (RefreshUnlocked), so no receive
// thread ever waits for the disk.
class TPXFileRec : public TPXElement {
  Q_OBJECT
 public:
  static constexpr int kKindNumber = 10;
  static constexpr int kFontSize = 9;
  // No system opens a longer path; the bound keeps a file from holding an
  // absurd name that every picture of the face would have to measure.
  static constexpr std::size_t kMaxFileName = 4096;
  static constexpr uint32_t kFaceColor = 0xC0C0C0;
  // Frame and text of a face that reports a failure or lost values.
  static constexpr uint32_t kAlertColor = 0x0000C8;

  explicit TPXFileRec(QWidget* parent, std::size_t bufferCapacity = TRecSampleBuffer::kDefaultCapacity);
  ~TPXFileRec() override;

  void SetPendingValue(double V) override;
  // The write cycle: every sample that arrived since the last one goes to the
  // file. Changed is left set, so the refresh pass calls it on every tick
  // once a value has arrived.
  void UpdateDisplay() override;
  // The next connection creates the file anew.
  void ResetValue() override;
  void StreamStart() override;
  void StreamStop() override;
  void UpdateCaption() override;
  void SourceChanged() override;
  void ElementResize() override;
  TPXElement* Duplicate() override;
  void ShowCompileState() override;
  void ClearCompileState() override;

  std::string GetFileName() const { return FileName; }
  void SetFileName(std::string value);
  bool GetShowSource() const { return ShowSource; }
  void SetShowSource(bool value);
  bool GetShowDenom() const { return ShowDenom; }
  void SetShowDenom(bool value);
  bool GetCsvFile() const { return CsvFile; }
  void SetCsvFile(bool value) { CsvFile = value; }
  bool GetOrdinal() const { return Ordinal; }
  void SetOrdinal(bool value) { Ordinal = value; }
  bool GetTimestamp() const { return Timestamp; }
  void SetTimestamp(bool value) { Timestamp = value; }

  // The file the next connection writes to: a bare name lies in the
  // project's directory, a name with a directory part is taken as it is.
  std::string FullFileName() const;

  // What the face reports, about the running or the last connection.
  bool Failed() const { return !m_failure.empty(); }
  // Which file could not be created, opened or written, and why.
  const std::string& FailureText() const { return m_failure; }
  // Values dropped because the buffer was full.
  uint64_t LostValues() const { return m_lost; }
  // Values that reached no file because it could not be opened or written.
  uint64_t UnwrittenValues() const { return m_unwritten; }
  bool Streaming() const { return m_streaming; }
  const TRecSampleBuffer& Samples() const { return m_samples; }

  QLabel* NameLabel = nullptr;
  QLabel* FileLabel = nullptr;
  std::string FileName;
  bool ShowSource = true;
  bool ShowDenom = true;
  // A file was created since the project was opened or the values were
  // reset; later connections append to it as long as the name is the same.
  bool FileCreated = false;
  int64_t LineNumber = 0;
  // Connected time in ms up to the last StreamStop.
  int64_t Elapsed = 0;
  // Tick that is time 0 of the file.
  int64_t StartTick = 0;
  bool CsvFile = false;
  bool Ordinal = true;
  bool Timestamp = false;

 private:
  void writeCycle();
  void finishStream();
  void collectLost();
  void reportFailure(const std::string& what, const std::string& fullName);
  void updateFace();
  void showFileState();
  void applyFramePen();
  TRecFormat format() const;

  TRecSampleBuffer m_samples;
  TRecOutFile m_out;
  // Full name of the file FileCreated refers to.
  std::string m_createdName;
  bool m_streaming = false;
  std::string m_failure;
  uint64_t m_lost = 0;
  uint64_t m_unwritten = 0;
};

// The creator the palette, the loader and the clipboard use.
TPXElement* CreateFileRec(QWidget* sheet);

// Builds the class's project-file section "PXFILEREC" in `loader`; its
// creator makes recorders on `sheet` (none once the sheet is gone).
TFLSet& BuildFileRecSection(TFileLoad& loader, QWidget* sheet);

// The project's directory, with its trailing separator or empty, against
// which bare file names are resolved. Installed at start-up; GUI thread.
void SetFileRecProjectDir(std::function<std::string()> projectDir);

// The millisecond counter the time stamps are measured with. It is read on
// the receive threads, so it must be safe there and allocate nothing;
// nullptr restores the system's steady clock.
using TFileRecTick = int64_t (*)();
void SetFileRecTick(TFileRecTick tick);
int64_t FileRecTick();

// "--- " date " " time " ---" in the locale's short date (with the full
// year) and its time with seconds, for example --- 14.12.2024 09:31:05 ---.
QString FileRecHeader(const QDateTime& when, const QLocale& locale);

// The description text of the property listing.
QString FileRecDescription();
