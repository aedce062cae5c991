#include "core/startup.h"

#include <exception>
#include <memory>

#include "core/app.h"
#include "core/file_types.h"
#include "framework/exceptions.h"
#include "framework/runtime.h"
#include "ui/main_menu_bar.h"
#include "ui/wnd_main.h"

namespace core {
namespace {

void InitFileTypes() { FileTypes1::_Initialize(); }

void NewAppInstance() {
  auto app = std::make_shared<App>();
  app->Constructor();
  app->SetMenuBar(::MainMenuBar());
  fw::_RuntimeRegisterAppObject(app);
}

void ApplicationAddMenuHandlers() {
  // The program has no application-wide menu handlers.
}

void EarlyStartup() {
  InitFileTypes();
  NewAppInstance();
  ApplicationAddMenuHandlers();
}

void MakeDefaultView() { ::WndMain(); }

void LateStartup() { MakeDefaultView(); }

// Whatever escapes start-up or the event loop is handed to the framework;
// the run still releases its modules and reports its exit status.
void Main() {
  try {
    EarlyStartup();
    fw::_RunFrameworkInitialization(&LateStartup);
    fw::_RuntimeRun();
  } catch (const std::exception& error) {
    fw::_UnhandledException(error, "cannot start");
  }
}

void FinalizeModules() {
  FileTypes1::Release();
  ui::MainMenuBar::Release();
}

}  // namespace

int RunProgram(int argc, char** argv) {
  fw::RuntimeInit(argc, argv);
  Main();
  FinalizeModules();
  return fw::RuntimeExit();
}

}  // namespace core
