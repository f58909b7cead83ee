#include "shell/uSendAnim.h"

#include <gtest/gtest.h>

#include <QEvent>
#include <QPointer>
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <memory>

namespace {

constexpr int kWaitLimitMs = 3000;

struct MoveWatch : QObject {
  int furthest = 0;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Move) furthest = std::max(furthest, static_cast<QWidget*>(watched)->x());
    return false;
  }
};

QList<QWidget*> Blocks(QWidget& strip) {
  return strip.findChildren<QWidget*>(QStringLiteral("AnimBlock"), Qt::FindDirectChildrenOnly);
}

TEST(TAnim, blockStartsAtOneThirdAndMovesAThirdOfItsWidth) {
  QWidget strip;
  strip.resize(125, 4);
  QPointer<TAnim> anim = TAnim::Create(&strip, TAnim::kGreen, 6, 125);
  ASSERT_TRUE(anim);
  ASSERT_TRUE(anim->Block());
  EXPECT_EQ(anim->Block()->geometry(), QRect(41, 0, 41, 6));
  EXPECT_EQ(anim->Step(), 13);
  EXPECT_EQ(anim->Block()->palette().color(QPalette::Window), QColor(0, 0x80, 0));
  EXPECT_TRUE(QTest::qWaitFor([&] { return anim.isNull(); }, kWaitLimitMs));
  EXPECT_TRUE(Blocks(strip).isEmpty());
}

TEST(TAnim, modesGiveTheirColours) {
  struct Case {
    int mode;
    QColor colour;
  };
  const Case cases[] = {{TAnim::kGreen, QColor(0, 128, 0)},
                        {TAnim::kYellow, QColor(255, 255, 0)},
                        {TAnim::kRed, QColor(255, 0, 0)}};
  QWidget strip;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    TAnim* anim = TAnim::Create(&strip, c.mode, 6, 125);
    ASSERT_NE(anim, nullptr);
    EXPECT_EQ(anim->Block()->palette().color(QPalette::Window), c.colour);
  }
  EXPECT_EQ(TAnim::Create(&strip, 0, 6, 125), nullptr);
  EXPECT_EQ(TAnim::Create(&strip, 4, 6, 125), nullptr);
  EXPECT_EQ(TAnim::Create(nullptr, 1, 6, 125), nullptr);
}

TEST(TAnim, twoFlashesFiftyMillisecondsApartBothComplete) {
  QWidget strip;
  strip.resize(125, 4);
  strip.show();
  QPointer<TAnim> first = TAnim::Create(&strip, TAnim::kRed, 6, 125);
  QTest::qWait(50);
  QPointer<TAnim> second = TAnim::Create(&strip, TAnim::kGreen, 6, 125);
  ASSERT_TRUE(second);
  EXPECT_EQ(Blocks(strip).size(), first ? 2 : 1);
  // Every step of the block arrives as a move event, however late the test
  // itself gets to look, so the watch does not depend on the machine's load.
  MoveWatch watch;
  second->Block()->installEventFilter(&watch);
  // A flash frees itself only after its last tick (or with its strip, which
  // lives on here), so both pointers falling empty means both completed.
  EXPECT_TRUE(QTest::qWaitFor([&] { return first.isNull() && second.isNull(); }, kWaitLimitMs));
  EXPECT_GT(watch.furthest, 41);
  EXPECT_TRUE(Blocks(strip).isEmpty());
}

TEST(TAnim, stripDestroyedMidFlashTakesTheFlashAlong) {
  auto strip = std::make_unique<QWidget>();
  QPointer<TAnim> anim = TAnim::Create(strip.get(), TAnim::kYellow, 6, 125);
  QPointer<QWidget> block = anim->Block();
  QTest::qWait(30);
  strip.reset();
  EXPECT_TRUE(anim.isNull());
  EXPECT_TRUE(block.isNull());
  QTest::qWait(200);
}

}  // namespace
