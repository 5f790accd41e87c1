// The guideline editor: Korvantide [FILE.sef | -Register | /Unregserver]
#include <QApplication>
#include <string>
#include <vector>

#include "editor/Korvantide/KorvantideApp.h"

// QApplication comes first and takes its own options out of argc and argv; the rest, without the
// program name, reaches the application.
int main(int argc, char** argv) {
  QApplication qt(argc, argv);
  QApplication::setApplicationName("Korvantide");
  tolvex::korvantide::CKorvantideApp app;
  app.SetArguments(std::vector<std::string>(argv + 1, argv + argc));
  return app.Run();
}
