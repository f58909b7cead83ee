/*
 * Runs one coloured flash. Create checks the mode, the constructor places a block on the strip and
 * starts a timer, and Tick moves the block until the flash hides it and deletes itself.
 */
#include "uSendAnim.h"

#include "uShellColor.h"

#include <QPalette>

TAnim* TAnim::Create(QWidget* Strip, int Mode, int BlockHeight, int StripWidth) {
  if (!Strip || Mode < kGreen || Mode > kRed) return nullptr;
  return new TAnim(Strip, Mode, BlockHeight, StripWidth);
}

TAnim::TAnim(QWidget* Strip, int Mode, int BlockHeight, int StripWidth) : QObject(Strip) {
  constexpr uint32_t kColors[] = {0x008000, 0x00FFFF, 0x0000FF};
  auto* block = new QWidget(Strip);
  block->setObjectName(QStringLiteral("AnimBlock"));
  block->setAttribute(Qt::WA_TransparentForMouseEvents);
  block->setAutoFillBackground(true);
  QPalette pal = block->palette();
  pal.setColor(QPalette::Window, BgrColor(kColors[Mode - 1]));
  block->setPalette(pal);
  // The block is a third of the strip wide and starts one third in. With a strip of 125 it sits at
  // x=41, is 41 wide and steps 13 per tick, ending at x=119 after six ticks.
  const int third = StripWidth > 0 ? StripWidth / 3 : 0;
  block->setGeometry(third, 0, third, BlockHeight > 0 ? BlockHeight : 0);
  block->show();
  block->raise();
  m_block = block;

  m_step = third / 3;
  m_ticks = 0;
  m_stepTimer.setInterval(kTickMs);
  connect(&m_stepTimer, &QTimer::timeout, this, &TAnim::Tick);
  m_stepTimer.start();
}

TAnim::~TAnim() { delete m_block.data(); }

void TAnim::Tick() {
  if (!m_block) {
    m_stepTimer.stop();
    deleteLater();
    return;
  }
  m_block->move(m_block->x() + m_step, m_block->y());
  ++m_ticks;
  if (m_ticks >= kTicks) {
    m_stepTimer.stop();
    m_block->hide();
    deleteLater();
  }
}
