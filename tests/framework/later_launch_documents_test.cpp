// Documents that a later launch hands over reach this program's own event
// loop: the test program is itself the first run (in the runtime folder of its
// own that the test main gives it), and a thread plays the later launch.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "framework/application.h"
#include "framework/folder_item.h"
#include "framework/runtime.h"
#include "framework/single_instance.h"
#include "framework/timer.h"

namespace fs = std::filesystem;
using fw::SingleInstance;

namespace {

// Records the documents it is given; quits in the middle of the first.
class QuittingApp : public fw::Application {
 public:
  void Event_OpenDocument(std::shared_ptr<fw::FolderItem> item) override {
    documents.push_back(item->NativePath().string());
    if (documents.size() == 1) fw::Quit(0);
  }
  std::vector<std::string> documents;
};

class Watchdog : public fw::Timer {
 public:
  void Event_Action() override {
    fired = true;
    fw::Quit(0);
  }
  bool fired = false;
};

TEST(DocumentsOfALaterLaunch, AreAllDeliveredInTurnEvenWhenTheProgramQuitsAfterTheFirst) {
  auto app = std::make_shared<QuittingApp>();
  fw::_RuntimeRegisterAppObject(app);
  const fs::path folder = fw::PrivateRuntimeFolder(fw::RuntimeProgramName());
  ASSERT_FALSE(folder.empty());
  const SingleInstance::Documents documents = {"/pictures/a.jpg", "/pictures/b b.jpg", "/pictures/c\nc.jpg"};
  auto handed = std::async(std::launch::async, [&] {
    SingleInstance later(folder);
    return later.HandOverDocuments(documents, std::chrono::seconds(10));
  });
  Watchdog watchdog;
  watchdog.SetPeriod(10000);
  watchdog.SetMode(fw::Timer::kModeSingle);

  fw::_RuntimeRun();

  EXPECT_FALSE(watchdog.fired);
  EXPECT_EQ(handed.get(), SingleInstance::HandOver::kTaken);
  // The later launch was told they would be handled: none is left out.
  EXPECT_EQ(app->documents, (std::vector<std::string>{"/pictures/a.jpg", "/pictures/b b.jpg", "/pictures/c\nc.jpg"}));
  // Quitting, the program stopped taking documents and let go of its lock:
  // the next launch becomes the first run itself.
  SingleInstance next(folder);
  EXPECT_EQ(next.HandOverDocuments({"/pictures/d.jpg"}, std::chrono::seconds(10)), SingleInstance::HandOver::kNowFirst);
  fw::_RuntimeRegisterAppObject(nullptr);
}

}  // namespace
