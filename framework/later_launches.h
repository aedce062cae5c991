#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace fw {

class SingleInstance;

// A file manager starts the program anew for every file dropped on it, and
// expects the program already running to take them. One run per user takes
// the documents of later launches (see single_instance.h): a later launch
// hands its documents to it and ends; a launch without documents runs on its
// own. On macOS the system itself keeps one run of an application and sends
// it the files: there this hands nothing over and listens to nobody.
class LaterLaunches {
 public:
  using Documents = std::vector<std::filesystem::path>;

  // How long a later launch waits for the running program to take its
  // documents before it handles them itself.
  static constexpr std::chrono::milliseconds kHandOverPatience{2000};

  LaterLaunches();
  ~LaterLaunches();
  LaterLaunches(const LaterLaunches&) = delete;
  LaterLaunches& operator=(const LaterLaunches&) = delete;

  // Before the toolkit starts, for a launch of the program `program` with
  // `documents`: becomes the run that takes later launches' documents, or
  // hands those of `documents` that exist to the run that does. Gives back
  // the documents that did not exist once that run has taken the others, for
  // this launch to report before it ends; nothing when this launch goes on
  // with all its documents: as the first run, because none of them exists,
  // or because nobody took them in time.
  std::optional<Documents> HandToRunningProgram(const std::string& program, const Documents& documents);

  // Once the toolkit is up, in the first run: passes the documents of each
  // later launch to `receiver`, from the event loop. A run that cannot listen
  // lets go of its place, so that later launches do not wait for it.
  void Listen(std::function<void(Documents)> receiver);

  // Takes no more documents: later launches handle theirs themselves.
  void Stop();

 private:
  std::unique_ptr<SingleInstance> single_instance_;
};

}  // namespace fw
