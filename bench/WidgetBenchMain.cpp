// The start of every benchmark that needs widgets: the offscreen platform
// unless one is chosen, and the program's settings in a throwaway folder,
// since opening and saving record recent projects.
#include "WidgetBenchMain.h"

#include "TempSettings.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <vector>

namespace {

std::vector<std::function<void()>>& teardowns() {
  static std::vector<std::function<void()>> all;
  return all;
}

}  // namespace

void AtBenchEnd(std::function<void()> teardown) { teardowns().push_back(std::move(teardown)); }

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Pultora"));
  const TTempSettings settings;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (auto it = teardowns().rbegin(); it != teardowns().rend(); ++it) (*it)();
  return 0;
}
