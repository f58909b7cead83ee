/*
 * Tests TTabBar, a Qt tab strip, by building a bar of five 100-pixel tabs inside a shown 700x60
 * owner and hooking OnChange to count reports and record the sender and its Selected index. The
 * tests check the tab geometry after Layout and the Active flags. They check that a mouse click
 * reports only a change of tab, while Select reports any valid index, even the selected one, and
 * ignores indexes outside the tabs. Other tests check pixels of the painted inactive, active and
 * bar pictures, and that very low bars lay out without crashing.
 */
#include "shell/uTabBar.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>

#include <memory>

namespace {

class TTabBarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_owner = std::make_unique<QWidget>();
    // The owner is wider than the bar's right edge (120 + 600), so the whole bar lies inside it.
    m_owner->resize(700, 60);
    bar = new TTabBar(m_owner.get(), 5);
    bar->setGeometry(120, 0, 600, 30);
    const char* captions[] = {"Ausführen", "Bearbeiten", "Konsole", "Terminal", "Schnittstelle"};
    for (int i = 0; i < 5; ++i) {
      bar->Captions[i] = QString::fromUtf8(captions[i]);
      // Equal widths make every left edge predictable: with a start at 2 and a one-pixel gap, tab
      // i starts at 2 + 101 * i.
      bar->TabWidths[i] = 100;
    }
    // Captions and widths must be filled before Layout, and OnChange is hooked only after it, so
    // each test starts with changes at 0.
    bar->Layout();
    bar->OnChange = [this](TTabBar* sender) {
      ++changes;
      lastSender = sender;
      lastSelected = sender->Selected;
    };
    m_owner->show();
  }

  // The point (50, 15) lies inside a tab in both its inactive 100x26 and its active 104x30
  // geometry.
  void Click(int tab) { QTest::mouseClick(bar->Tabs[tab], Qt::LeftButton, {}, QPoint(50, 15)); }

  std::unique_ptr<QWidget> m_owner;
  TTabBar* bar = nullptr;
  int changes = 0;
  int lastSelected = -1;
  TTabBar* lastSender = nullptr;
};

TEST_F(TTabBarTest, layoutPlacesTabsOnePixelApart) {
  const int lefts[] = {2, 103, 204, 305, 406};
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(bar->TabLefts[i], lefts[i]);
    EXPECT_EQ(bar->Tabs[i]->Index, i);
  }
  // Tab 0 is selected at creation: it grows by two pixels on each side and
  // reaches the top; the others sit 4 pixels lower.
  EXPECT_EQ(bar->Tabs[0]->geometry(), QRect(0, 0, 104, 30));
  EXPECT_TRUE(bar->Tabs[0]->Active);
  for (int i = 1; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(bar->Tabs[i]->geometry(), QRect(lefts[i], 4, 100, 26));
    EXPECT_FALSE(bar->Tabs[i]->Active);
  }
}

TEST_F(TTabBarTest, clickOnOtherTabSelectsItAndReportsOnce) {
  Click(3);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(lastSender, bar);
  EXPECT_EQ(lastSelected, 3);
  // Once selected, tab 3 widens by two pixels on each side: 305 - 2 = 303, width 100 + 4 = 104,
  // height 30 from the top.
  EXPECT_EQ(bar->Tabs[3]->geometry(), QRect(303, 0, 104, 30));
  EXPECT_EQ(bar->Tabs[0]->geometry(), QRect(2, 4, 100, 26));
  EXPECT_TRUE(bar->Tabs[3]->Active);
  EXPECT_FALSE(bar->Tabs[0]->Active);
  EXPECT_TRUE(bar->Tabs[0]->isVisible());
}

TEST_F(TTabBarTest, clickOnSelectedTabReportsNothing) {
  Click(0);
  EXPECT_EQ(changes, 0);
  Click(2);
  Click(2);
  EXPECT_EQ(changes, 1);
}

TEST_F(TTabBarTest, selectReportsEvenTheSelectedTab) {
  bar->Select(0);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(lastSelected, 0);
  bar->Select(4);
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(bar->Selected, 4);
  // Tab 4 normally starts at 406, so when selected it starts at 404.
  EXPECT_EQ(bar->Tabs[4]->geometry(), QRect(404, 0, 104, 30));
}

TEST_F(TTabBarTest, selectOutsideTheTabsIsIgnored) {
  // Index 5 is one past the last tab; -1 and 100 also fall outside 0..4.
  for (int i : {5, -1, 100}) {
    SCOPED_TRACE(i);
    bar->Select(i);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(bar->Selected, 0);
    EXPECT_TRUE(bar->Tabs[0]->Active);
  }
}

TEST_F(TTabBarTest, picturesHaveTheirLooks) {
  const TTabElement* tab = bar->Tabs[1];
  const QImage inactive = tab->InactivePicture.toImage();
  ASSERT_EQ(inactive.size(), QSize(100, 26));
  EXPECT_EQ(QColor(inactive.pixel(0, 0)), QColor(0x8F, 0x8F, 0x8F));
  EXPECT_EQ(QColor(inactive.pixel(99, 25)), QColor(0x8F, 0x8F, 0x8F));
  EXPECT_EQ(QColor(inactive.pixel(1, 1)), QColor(Qt::white));
  EXPECT_EQ(QColor(inactive.pixel(1, 2)), QColor(245, 245, 245));
  EXPECT_EQ(QColor(inactive.pixel(1, 10)), QColor(221, 221, 221));
  EXPECT_EQ(QColor(inactive.pixel(1, 11)), QColor(220, 220, 220));
  EXPECT_EQ(QColor(inactive.pixel(1, 24)), QColor(205, 205, 205));

  const QImage active = tab->ActivePicture.toImage();
  ASSERT_EQ(active.size(), QSize(104, 30));
  EXPECT_EQ(QColor(active.pixel(0, 15)), QColor(0x8F, 0x8F, 0x8F));
  EXPECT_EQ(QColor(active.pixel(50, 0)), QColor(0x8F, 0x8F, 0x8F));
  EXPECT_EQ(QColor(active.pixel(103, 15)), QColor(0x8F, 0x8F, 0x8F));
  // Open towards the page: no bottom line.
  EXPECT_EQ(QColor(active.pixel(50, 29)), QColor(Qt::white));
}

TEST_F(TTabBarTest, barPictureFollowsTheSize) {
  bar->resize(300, 30);
  const QImage picture = bar->BarPicture.toImage();
  ASSERT_EQ(picture.size(), QSize(300, 30));
  EXPECT_EQ(QColor(picture.pixel(150, 10)), QColor(0xC0, 0xC0, 0xC0));
  EXPECT_EQ(QColor(picture.pixel(150, 29)), QColor(0x8F, 0x8F, 0x8F));
}

// There is no fixture here; heights from 0 to 30 and a zero-width tab pass as long as Layout and
// painting do not crash.
TEST(TTabBar, lowTabsPaintWithoutFault) {
  QWidget owner;
  TTabBar bar(&owner, 2);
  bar.TabWidths = {30, 0};
  bar.Captions = {"A", "B"};
  for (int h : {0, 4, 13, 17, 30}) {
    SCOPED_TRACE(h);
    bar.resize(100, h);
    bar.Layout();
  }
  SUCCEED();
}

}  // namespace
