#pragma once

#include <QWidget>

#include <memory>

class QScrollArea;
class TPXElement;
class TPropertyEditorRegistry;

// The form laid into the main window's PanelProperties that holds the
// property listings; it owns their registry.
class TPropertyForm : public QWidget {
  Q_OBJECT
 public:
  // The form fills PanelProperties and follows its size.
  explicit TPropertyForm(QWidget* PanelProperties);
  ~TPropertyForm() override;

  TPropertyEditorRegistry& Registry() const { return *m_registry; }
  void ShowListing(TPXElement* Element);
  void HideListing();

  // Stays hidden and empty; the listings' boxes are separate children.
  QScrollArea* ScrollBox1 = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  std::unique_ptr<TPropertyEditorRegistry> m_registry;
};
