#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

// A short flash along a thin strip telling whether a message went out
// (green), could not go out (yellow) or was refused (red). Each flash lives
// on its own for six ticks and then frees itself; callers keep no reference.
class TAnim : public QObject {
  Q_OBJECT
 public:
  enum : int { kGreen = 1, kYellow = 2, kRed = 3 };
  static constexpr int kTickMs = 25;
  static constexpr int kTicks = 6;

  // Starts one flash on Strip. Returns the flash only so a caller may watch it
  // through a QPointer; it is gone after the last tick, or with the strip.
  // An unknown Mode or a missing strip starts nothing and returns nullptr.
  static TAnim* Create(QWidget* Strip, int Mode, int BlockHeight, int StripWidth);

  QWidget* Block() const { return m_block; }
  int Ticks() const { return m_ticks; }
  int Step() const { return m_step; }

 private:
  TAnim(QWidget* Strip, int Mode, int BlockHeight, int StripWidth);
  ~TAnim() override;
  void Tick();

  // The strip owns both the flash and its block, so a strip destroyed
  // mid-flash takes them along; the block is watched for that case.
  QPointer<QWidget> m_block;
  QTimer m_stepTimer;
  int m_ticks = 0;
  int m_step = 0;
};
