#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>

#include "framework/application.h"

namespace fw {
class FolderItem;
}

namespace core {

// The limits a first start begins with, and the Defaults button puts back.
inline constexpr int32_t kDefaultWidthPixels = 1920;
inline constexpr int32_t kDefaultHeightPixels = 1080;
inline constexpr int32_t kDefaultMaxFileSizeKB = 1000;

class StartupTimer;
class QuitTimer;

// The application object: the three limits, the two timers, the preferences
// file and the sizing of every document handed over. Its members live in
//   app.cpp            making and destroying it, Event_Open, the accessor ::App;
//   app_documents.cpp  Event_OpenDocument and the sizing of one document;
//   app_prefs.cpp      ReadPrefs, SavePrefs and where the file is.
class App : public fw::Application {
 public:
  ~App() override;

  // Does nothing; start-up calls it right after making the object.
  void Constructor() {}

  // Arms the start-up timer, loads the limits and shows them in the window.
  void Event_Open() override;
  // Writes the document's scaled JPEG copy "QVZ_" + name beside it.
  void Event_OpenDocument(std::shared_ptr<fw::FolderItem> item) override;
  // Loads the limits from the preferences file, then rewrites it.
  void ReadPrefs();
  // Writes the limits to the preferences file; failures are ignored.
  void SavePrefs();

  int32_t fWidthPixels = 0;    // widest copy, in pixels
  int32_t fHeightPixels = 0;   // tallest copy, in pixels
  int32_t fMaxFileSizeKB = 0;  // largest copy, in kilobytes of 1000 bytes
  std::shared_ptr<StartupTimer> fStartupTimer;
  std::shared_ptr<QuitTimer> fQuitTimer;

 private:
  void ShowLimits();
  // Where the preferences file is.
  std::filesystem::path PrefsFile() const;
  void SizeDocument(const std::shared_ptr<fw::FolderItem>& item);
  void CheckLimitsAllowCopy(int32_t width, int32_t height) const;
  void RestartQuitTimer();
};

}  // namespace core

// The registered application object (nil before start-up registers it).
std::shared_ptr<core::App> App();
