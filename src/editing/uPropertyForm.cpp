#include "uPropertyForm.h"

#include "uPropertyEditor.h"

#include <QEvent>
#include <QScrollArea>

namespace {

// The form's own colour, which the rows take over.
constexpr uint32_t kFormColor = 0xF0F0F0;

}  // namespace

TPropertyForm::TPropertyForm(QWidget* PanelProperties) : QWidget(PanelProperties) {
  setObjectName(QStringLiteral("PropertyForm"));
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, ToQColor(kFormColor));
  setPalette(pal);
  ScrollBox1 = new QScrollArea(this);
  ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
  ScrollBox1->hide();
  m_registry = std::make_unique<TPropertyEditorRegistry>(this);
  if (PanelProperties) {
    setGeometry(PanelProperties->rect());
    PanelProperties->installEventFilter(this);
  }
  show();
}

TPropertyForm::~TPropertyForm() {
  if (parentWidget()) parentWidget()->removeEventFilter(this);
  // The registry takes the listings' boxes with it while the form still
  // stands; its rows refer to it.
  m_registry.reset();
}

void TPropertyForm::ShowListing(TPXElement* Element) { m_registry->ShowListing(Element); }

void TPropertyForm::HideListing() { m_registry->HideListing(); }

bool TPropertyForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
  return QWidget::eventFilter(watched, event);
}

void TPropertyForm::resizeEvent(QResizeEvent*) {
  // Every box fills the form, shown or not.
  for (QScrollArea* box : findChildren<QScrollArea*>(QString(), Qt::FindDirectChildrenOnly)) box->setGeometry(rect());
}
