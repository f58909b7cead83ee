#pragma once

#include "uFileRecCore.h"
#include "uPXControls.h"

#include <QDateTime>
#include <QLabel>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <string>

// Writes every numeric value of its input formula into a text file, one line
// per value, optionally numbered and time-stamped. It opens its file when the
// connection is made and closes it when the connection ends; it is seen only
// in edit mode (and in the compile-state view).
//
// Threads: SetPendingValue runs on a receive thread (or on the GUI thread for
// the manual receive) and only appends to the sample buffer; when that makes
// a buffer half full it wakes the writer. The file is written on the
// threads all recorders share (TRecWriter), so neither the GUI thread nor a
// receive thread ever waits for the disk, but for a bounded wait at the end
// of a connection. Everything else runs on the GUI thread; the refresh pass calls
// UpdateDisplay after releasing DecodeLock (RefreshUnlocked).
//
// No wait for the writer is unbounded: the end of a connection and the
// recorder's end each wait at most kStopWaitMs, and none at all while the
// writer is known to hang. A writer that hangs past the recorder's end is
// left to finish or fail on its own (TRecWriter::Retire) and listed by
// FileRecOrphanProblems until it ends.
//
// A failure and the count of lost values stay (with the time of the
// failure) across connections until "Werte löschen" (ResetValue) or the
// recorder's end, so that no loss goes unnoticed in an unattended run. A
// file that failed because the disk was full is taken up again once there
// is room (TRecWriter); the failure then says since when it records again.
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
  // How long the end of a connection, or of the recorder, waits for the last
  // lines to reach the file; a disk slower than that is finished with in the
  // background.
  static constexpr int kStopWaitMs = 1000;

  explicit TPXFileRec(QWidget* parent, std::size_t bufferCapacity = TRecSampleBuffer::kDefaultCapacity);
  ~TPXFileRec() override;

  void SetPendingValue(double V) override;
  // The write cycle: every sample that arrived since the last one goes to the
  // file (on the writing thread), and what the writer reported shows. Changed
  // is left set, so the refresh pass calls it on every tick once a value has
  // arrived.
  void UpdateDisplay() override;
  // The next connection creates the file anew (cutting what it holds: the
  // user asked to start again); failures and lost values are forgotten.
  void ResetValue() override;
  // Opens the file on the writing thread: the first connection after the
  // project was opened or the values were reset makes it anew (after an
  // opened project, a recording in it is first kept under a name beside it,
  // see KeepEarlierRecording); later ones
  // append to an existing file and create a missing one, so a recording is
  // never destroyed by connecting again, whatever the name was meanwhile.
  // Numbering and time stamps run on only in the file the last connection
  // wrote; another file starts again at line 1.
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

  // What the face reports, since the values were last reset.
  bool Failed() const { return !m_failure.empty(); }
  // Which file could not be created, opened or written, and why (the last
  // failure), and when (milliseconds since 1970, UTC).
  const std::string& FailureText() const { return m_failure; }
  int64_t FailedAt() const { return m_failedAt; }
  // The recording was taken up again after the last failure (the disk had
  // room again), and when (ms since 1970, UTC); the failure and its lost
  // values stay shown all the same.
  bool Resumed() const { return Failed() && m_resumed; }
  int64_t ResumedAt() const { return m_resumedAt; }
  // Values dropped because the buffer was full.
  uint64_t LostValues() const { return m_lost; }
  // Values that reached no file because it could not be opened or written.
  uint64_t UnwrittenValues() const { return m_unwritten; }
  // Where the recording found by the last overwrite was kept, and why it
  // could not be moved when it was not (the values were appended instead).
  const std::string& KeptAs() const { return m_keptAs; }
  const std::string& KeepFailure() const { return m_keepFailure; }
  bool Streaming() const { return m_streaming; }
  const TRecSampleBuffer& Samples() const { return *m_samples; }
  // The writer has been inside one write for kStopWaitMs or more, or a wait
  // for it ran out and it has not finished since.
  bool WriterStuck() const;
  // What the status box reports in run mode, where the face is hidden: one
  // line per problem ("Dateischreiber "Rekorder" (record.dat): Fehler:
  // Datenträger voll (am 17.12.2026 um 01:42:54)"), empty when there is none.
  QStringList RunProblems() const;
  // The writer's numbering and connected time, as last reported.
  TRecWriterState WriterState() const { return m_writer->State(); }
  int64_t LinesWritten() const { return m_writer->LinesWritten(); }
  // Until the writer has carried out every request, then shows what it
  // reported; false when the time ran out first.
  bool WaitForWriter(int ms = 10000);

  QLabel* NameLabel = nullptr;
  QLabel* FileLabel = nullptr;
  std::string FileName;
  bool ShowSource = true;
  bool ShowDenom = true;
  // A file was created since the project was opened or the values were
  // reset; later connections never overwrite.
  bool FileCreated = false;
  bool CsvFile = false;
  bool Ordinal = true;
  bool Timestamp = false;

 private:
  void finishStream();
  void collectLost();
  void pickUpReport();
  void problemsChanged();
  void updateFace();
  void showFileState();
  void applyFramePen();
  TRecFormat format() const;

  // "Dateischreiber "Rekorder" (record.dat)", with the given name, or the
  // one the file had at the last connection.
  QString who(const std::string& fileName = {}) const;

  // Shared with the writer's work, which may outlive this object.
  std::shared_ptr<TRecSampleBuffer> m_samples;
  std::unique_ptr<TRecWriter> m_writer;
  bool m_streaming = false;
  // "Werte löschen" asked for a new file: what is there is cut, not kept.
  bool m_userReset = false;
  std::string m_streamFileName;
  // The names the failure and the lost values are reported with.
  std::string m_failureFileName;
  std::string m_lossFileName;
  std::string m_failure;
  std::string m_failureReason;
  int64_t m_failedAt = 0;
  std::string m_keptAs;
  std::string m_keepFailure;
  uint64_t m_lost = 0;
  uint64_t m_unwritten = 0;
  uint64_t m_unwrittenBase = 0;
  uint64_t m_seenGeneration = 0;
  uint64_t m_failuresSeen = 0;
  uint64_t m_keepsSeen = 0;
  uint64_t m_opensRequested = 0;
  uint64_t m_resumesSeen = 0;
  bool m_resumed = false;
  int64_t m_resumedAt = 0;
  // m_opensRequested when the values were last cleared.
  uint64_t m_resetAtOpen = 0;
  bool m_waitTimedOut = false;
  bool m_stuckShown = false;
};

// The creator the palette, the loader and the clipboard use.
TPXElement* CreateFileRec(QWidget* sheet);

// Builds the class's project-file section "PXFILEREC" in `loader`; its
// creator makes recorders on `sheet` (none once the sheet is gone).
TFLSet& BuildFileRecSection(TFileLoad& loader, QWidget* sheet);

// The project's directory, with its trailing separator or empty, against
// which bare file names are resolved. Installed at start-up; GUI thread.
void SetFileRecProjectDir(std::function<std::string()> projectDir);

// Called on the GUI thread whenever a recorder's RunProblems or
// FileRecOrphanProblems changed, so the window can show them while the faces
// are hidden. Installed at start-up; needs the application object.
void SetFileRecProblemHook(std::function<void()> hook);

// One line per writer still hanging in the system after its recorder went
// ("Neu", "Öffnen", deleting it, closing the window): such a writer finishes
// or fails on its own, and the line goes when it has.
QStringList FileRecOrphanProblems();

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

// Lets the engine (uFileRecCore) and the chart export make their reasons in
// the language of the loaded translation; a recorder installs it when made.
void InstallRecTranslation();
