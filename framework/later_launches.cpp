#include "framework/later_launches.h"

#include <system_error>
#include <utility>

#include "framework/single_instance.h"

namespace fw {

LaterLaunches::LaterLaunches() = default;

LaterLaunches::~LaterLaunches() = default;

#ifdef __linux__

std::optional<LaterLaunches::Documents> LaterLaunches::HandToRunningProgram(const std::string& program,
                                                                            const Documents& documents) {
  const std::filesystem::path folder = PrivateRuntimeFolder(program);
  if (folder.empty()) return std::nullopt;
  auto single_instance = std::make_unique<SingleInstance>(folder);
  if (single_instance->TryBecomeFirst()) {
    single_instance_ = std::move(single_instance);
    return std::nullopt;
  }
  // Files that are not there stay this launch's to report; when none is
  // there, it reports them as its own run would.
  Documents present;
  Documents missing;
  for (const auto& document : documents) {
    std::error_code error;
    (std::filesystem::exists(document, error) ? present : missing).push_back(document);
  }
  if (present.empty()) return std::nullopt;
  switch (single_instance->HandOverDocuments(present, kHandOverPatience)) {
    case SingleInstance::HandOver::kTaken:
      return missing;
    case SingleInstance::HandOver::kNowFirst:
      single_instance_ = std::move(single_instance);
      return std::nullopt;
    case SingleInstance::HandOver::kNotTaken:
      return std::nullopt;
  }
  return std::nullopt;
}

void LaterLaunches::Listen(std::function<void(Documents)> receiver) {
  if (single_instance_ && !single_instance_->Listen(std::move(receiver))) single_instance_.reset();
}

void LaterLaunches::Stop() { single_instance_.reset(); }

#else

std::optional<LaterLaunches::Documents> LaterLaunches::HandToRunningProgram(const std::string&, const Documents&) {
  return std::nullopt;
}

void LaterLaunches::Listen(std::function<void(Documents)>) {}

void LaterLaunches::Stop() {}

#endif

}  // namespace fw
