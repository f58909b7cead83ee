#include "editing/uPropertyForm.h"
#include "editing/uRunSheet.h"
#include "instruments/uPXControls.h"
#include "ports/uComPort.h"
#include "ports/uInterfaceSheet.h"
#include "ports/uPorts.h"
#include "ports/uTCPPort.h"
#include "ports/uUDPPort.h"
#include "project/uFileHandling.h"
#include "shell/uAppContext.h"
#include "shell/uInit.h"
#include "shell/uLanguage.h"
#include "shell/uMain.h"
#include "shell/uTabBar.h"

#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QStackedWidget>
#include <QTest>

#include <algorithm>
#include <memory>

namespace {

// Where pictures of the pages go for a look by eye (PULTORA_PICTURES=folder);
// without it none are saved.
void SavePicture(QWidget* w, const QString& name) {
  const QString folder = qEnvironmentVariable("PULTORA_PICTURES");
  if (!folder.isEmpty()) w->grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

QString Describe(const QWidget* w) {
  QString text = QString::fromLatin1(w->metaObject()->className());
  if (!w->objectName().isEmpty()) text += QLatin1Char(' ') + w->objectName();
  if (auto* label = qobject_cast<const QLabel*>(w); label && !label->text().isEmpty())
    text += QStringLiteral(" \"%1\"").arg(label->text().left(30));
  if (auto* button = qobject_cast<const QAbstractButton*>(w); button && !button->text().isEmpty())
    text += QStringLiteral(" \"%1\"").arg(button->text().left(30));
  return text;
}

// The visible widgets below `root` that the user cannot see whole: one that
// reaches out of its parent, unless the parent is a scroll area's viewport
// whose scroll bars can bring every part of it into view.
QStringList CutWidgets(QWidget* root) {
  QStringList cut;
  const QList<QWidget*> all = root->findChildren<QWidget*>();
  for (QWidget* w : all) {
    if (!w->isVisible() || w->isWindow()) continue;
    QWidget* parent = w->parentWidget();
    if (!parent || w->width() <= 0 || w->height() <= 0) continue;
    // The scroll bars and the corner of a scroll area are its own business.
    if (qobject_cast<QAbstractScrollArea*>(parent) && w != static_cast<QAbstractScrollArea*>(parent)->viewport())
      continue;
    if (auto* area = qobject_cast<QAbstractScrollArea*>(parent->parentWidget());
        area && area->viewport() == parent) {
      const bool wider = w->x() < 0 || w->geometry().right() > parent->width() - 1;
      const bool taller = w->y() < 0 || w->geometry().bottom() > parent->height() - 1;
      const bool scrollsAcross = area->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff;
      const bool scrollsDown = area->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff;
      if ((wider && !scrollsAcross) || (taller && !scrollsDown)) cut << Describe(w) + QStringLiteral(" (no scrolling)");
      continue;
    }
    QRect used = w->geometry();
    // A label is cut only where its text is: its box may be wider.
    if (auto* label = qobject_cast<QLabel*>(w); label && !label->wordWrap())
      used.setWidth(std::min(used.width(), label->sizeHint().width()));
    if (!parent->rect().contains(used))
      cut << QStringLiteral("%1 %2,%3 %4x%5 in %6 %7x%8")
                 .arg(Describe(w))
                 .arg(w->x())
                 .arg(w->y())
                 .arg(w->width())
                 .arg(w->height())
                 .arg(Describe(parent))
                 .arg(parent->width())
                 .arg(parent->height());
  }
  return cut;
}

class TPageFitTest : public ::testing::TestWithParam<TLanguage> {
 protected:
  void SetUp() override {
    if (GetParam() == TLanguage::English) {
      ASSERT_TRUE(InstallTranslations(TLanguage::English));
    }
    ctx = std::make_unique<TAppContext>();
    ctx->MainForm = std::make_unique<TMainForm>(*ctx);
    Init(*ctx, 0);
    ctx->FileHandling->RunDialog = [](QWidget*, const TFileDialogSettings&, QString&) { return false; };
    ctx->FileHandling->ShowMessage = [](QWidget*, const QString&) {};
    ctx->FileHandling->AskSaveChanges = [](QWidget*, const QString&) { return TSaveChangesAnswer::Discard; };
    form = ctx->MainForm.get();
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    TPXPort::DeleteAllPorts();
  }
  void TearDown() override {
    ctx.reset();
    RemoveTranslations();
  }

  QString Tag(const char* what, QSize size) const {
    return QStringLiteral("%1-%2-%3x%4")
        .arg(QLatin1String(what), LanguageCode(GetParam()))
        .arg(size.width())
        .arg(size.height());
  }

  void Settle() {
    QCoreApplication::processEvents();
    QTest::qWait(20);
  }

  std::unique_ptr<TAppContext> ctx;
  TMainForm* form = nullptr;
};

const QSize kSizes[] = {{954, 463}, {TMainForm::kMinimumWidth, TMainForm::kMinimumHeight}};

// Each mode's tool page and view at the start size and at the smallest
// window: every control lies inside its parent, or scrolls into view.
TEST_P(TPageFitTest, everyModePageFitsOrScrolls) {
  const char* modes[] = {"run", "edit", "console", "terminal", "interface"};
  for (const QSize size : kSizes) {
    form->resize(size);
    for (int mode = 0; mode < 5; ++mode) {
      SCOPED_TRACE(Tag(modes[mode], size).toStdString());
      form->TabBar->Select(mode);
      Settle();
      SavePicture(form, Tag(modes[mode], size));
      const QStringList cut = CutWidgets(form);
      EXPECT_TRUE(cut.isEmpty()) << cut.join(QLatin1Char('\n')).toStdString();
    }
  }
}

// The property panel with each kind of instrument, at the smallest window.
TEST_P(TPageFitTest, propertyPanelOfEveryKindFitsOrScrolls) {
  form->TabBar->Select(1);
  QPushButton* adds[] = {form->ButtonAddGraph,       form->ButtonAddDigital,     form->ButtonAddTimeChart,
                         form->ButtonAddMultiTimeChart, form->ButtonAddRemoteLabel, form->ButtonAddStringSend,
                         form->ButtonAddButton,      form->ButtonAddLed,         form->ButtonAddFileRec};
  for (const QSize size : kSizes) {
    form->resize(size);
    for (QPushButton* add : adds) {
      SCOPED_TRACE(Tag(add->objectName().toLatin1().constData(), size).toStdString());
      const std::size_t before = ElementList().size();
      QTest::mouseClick(add, Qt::LeftButton);
      // The four-curve chart brings its parts along.
      ASSERT_GT(ElementList().size(), before);
      form->PropertyForm->ShowListing(ElementList()[before]);
      Settle();
      ASSERT_TRUE(form->PanelProperties->isVisible());
      SavePicture(form, Tag(add->objectName().toLatin1().constData(), size));
      const QStringList cut = CutWidgets(form->PanelProperties);
      EXPECT_TRUE(cut.isEmpty()) << cut.join(QLatin1Char('\n')).toStdString();
      EXPECT_TRUE(form->rect().contains(form->PanelProperties->geometry()));
    }
  }
}

// The interface sheet with each kind of port marked, at both sizes: its
// settings scroll where the window is too small, down to DTR and RTS.
TEST_P(TPageFitTest, interfaceSheetOfEveryPortKindFitsOrScrolls) {
  form->TabBar->Select(4);
  QPushButton* adds[] = {form->BitBtnCom, form->BitBtnUDP, form->BitBtnTCP};
  TInterfaceSheet* sheet = form->InterfaceSheet;
  for (const QSize size : kSizes) {
    form->resize(size);
    for (QPushButton* add : adds) {
      SCOPED_TRACE(Tag(add->objectName().toLatin1().constData(), size).toStdString());
      QTest::mouseClick(add, Qt::LeftButton);
      Settle();
      ASSERT_TRUE(sheet->Notebook1->isVisible()) << "a new port's settings open at once";
      SavePicture(form, Tag(add->objectName().toLatin1().constData(), size));
      const QStringList cut = CutWidgets(sheet);
      EXPECT_TRUE(cut.isEmpty()) << cut.join(QLatin1Char('\n')).toStdString();
      // The lowest row of the serial page can be scrolled into view.
      if (add == form->BitBtnCom) {
        sheet->Background->ensureWidgetVisible(sheet->CheckBoxRTS);
        Settle();
        const QRect rts(sheet->CheckBoxRTS->mapTo(sheet->Background->viewport(), QPoint()), sheet->CheckBoxRTS->size());
        EXPECT_TRUE(sheet->Background->viewport()->rect().contains(rts));
        SavePicture(form, Tag("com-scrolled", size));
      }
    }
    TPXPort::DeleteAllPorts();
  }
}

// The language dialog is as large as its note needs, in either language.
TEST_P(TPageFitTest, languageDialogShowsItsNoteWhole) {
  QSettings(QStringLiteral("Pultora"), QStringLiteral("Pultora")).remove(QStringLiteral("ui/language"));
  TLanguageDialog dialog;
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  // The note speaks of a language other than the running one.
  if (GetParam() == TLanguage::English) {
    dialog.English->click();
    dialog.German->click();
  } else {
    dialog.English->click();
  }
  Settle();
  auto* note = dialog.findChild<QLabel*>(QStringLiteral("Note"));
  ASSERT_NE(note, nullptr);
  ASSERT_FALSE(note->text().isEmpty());
  SavePicture(&dialog, Tag("language", dialog.size()));
  EXPECT_GE(note->width(), note->sizeHint().width());
  EXPECT_GE(note->height(), note->sizeHint().height());
  const QStringList cut = CutWidgets(&dialog);
  EXPECT_TRUE(cut.isEmpty()) << cut.join(QLatin1Char('\n')).toStdString();
  QSettings(QStringLiteral("Pultora"), QStringLiteral("Pultora")).remove(QStringLiteral("ui/language"));
}

INSTANTIATE_TEST_SUITE_P(Languages, TPageFitTest, ::testing::Values(TLanguage::German, TLanguage::English),
                         [](const ::testing::TestParamInfo<TLanguage>& info) {
                           return info.param == TLanguage::English ? std::string("English") : std::string("German");
                         });

// A mode tab chosen by a click looks as the tab selected at start: raised
// over its neighbours with its outline, and the tab it replaced goes back.
TEST(TModeTabLook, tabChosenByAClickLooksAsTheOneSelectedAtStart) {
  TAppContext context;
  context.MainForm = std::make_unique<TMainForm>(context);
  Init(context, 0);
  context.FileHandling->RunDialog = [](QWidget*, const TFileDialogSettings&, QString&) { return false; };
  context.FileHandling->AskSaveChanges = [](QWidget*, const QString&) { return TSaveChangesAnswer::Discard; };
  TMainForm* form = context.MainForm.get();
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
  TTabBar* bar = form->TabBar;
  const int start = bar->Selected;
  const QRect tabs(bar->pos(), QSize(bar->TabLefts.back() + bar->TabWidths.back() + 4, bar->height()));
  QCoreApplication::processEvents();
  const QImage atStart = form->grab(tabs).toImage();
  SavePicture(form, QStringLiteral("tabs-start"));
  const QRect startBounds = bar->Tabs[start]->geometry();

  const int other = start == 0 ? 1 : 0;
  for (int tab : {other, start, other, start}) {
    SCOPED_TRACE(tab);
    QTest::mouseClick(bar->Tabs[tab], Qt::LeftButton, {}, QPoint(30, 12));
    QCoreApplication::processEvents();
    QTest::qWait(20);
    EXPECT_EQ(bar->Selected, tab);
    EXPECT_EQ(bar->Tabs[tab]->geometry(), QRect(bar->TabLefts[tab] - 2, 0, bar->TabWidths[tab] + 4, bar->height()));
    EXPECT_TRUE(bar->Tabs[tab]->isVisible());
  }
  EXPECT_EQ(bar->Tabs[start]->geometry(), startBounds);
  const QImage again = form->grab(tabs).toImage();
  SavePicture(form, QStringLiteral("tabs-again"));
  EXPECT_EQ(again, atStart) << "the tab bar looks as at start";
}

}  // namespace
