// One run of the program per user takes the files of later launches: real
// processes of the built program sharing a runtime folder, the first started
// as a double-click starts it (its settings window on the off-screen platform),
// later ones as a file manager starts them with dropped files.
#include "framework/single_instance.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "tests/support/file_events.h"
#include "tests/support/files.h"
#include "tests/support/pictures.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using fw::DocumentsMessage;
using fw::SingleInstance;
using testing_support::FileEvents;
using testing_support::RunningProgram;
using testing_support::RunProgram;
using testing_support::TempDir;
using testing_support::WriteTestPicture;

namespace {

// Far longer than any step here takes; a run still going by then has failed.
constexpr auto kPatience = std::chrono::seconds(20);

// A connection to the socket file, or -1 while nobody listens there.
int Connect(const fs::path& socket_file) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socket_file.c_str(), sizeof address.sun_path - 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
  ::close(fd);
  return -1;
}

// Sends `message` as a later launch would (then, with `end_writing`, says it
// will send no more) and gives what comes back until the other side closes;
// nothing when it does not close within kPatience.
std::optional<std::string> Send(const fs::path& socket_file, const std::string& message, bool end_writing) {
  const int fd = Connect(socket_file);
  if (fd < 0) return std::nullopt;
  for (size_t sent = 0; sent < message.size();) {
    const ssize_t written = ::send(fd, message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
    if (written <= 0) break;  // the other side stopped listening
    sent += size_t(written);
  }
  if (end_writing) ::shutdown(fd, SHUT_WR);
  std::string answer;
  pollfd watch{fd, POLLIN, 0};
  while (::poll(&watch, 1, int(std::chrono::milliseconds(kPatience).count())) == 1) {
    char buffer[256];
    const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got <= 0) {
      ::close(fd);
      return answer;
    }
    answer.append(buffer, size_t(got));
  }
  ::close(fd);
  return std::nullopt;
}

class LaterLaunch : public ::testing::Test {
 protected:
  // A size limit that the first save of every copy meets: each delivery of a
  // document then puts its copy in place exactly once.
  LaterLaunch() { testing_support::WriteFileText(config_.path() / "QuorvanePrefs.txt", "1920\n1080\n100000\n"); }

  std::map<std::string, std::string> Environment() const {
    return {{"XDG_RUNTIME_DIR", runtime_.path().string()},
            {"XDG_CONFIG_HOME", config_.path().string()},
            {"QT_QPA_PLATFORM", "offscreen"}};
  }
  fs::path Folder() const { return runtime_.path() / "qvz"; }
  fs::path SocketFile() const { return SingleInstance::SocketFile(Folder()); }
  fs::path Picture(const std::string& name) const { return pictures_.path() / name; }

  // Starts the program without files and waits until it takes later launches'.
  std::unique_ptr<RunningProgram> StartFirst() {
    auto first = std::make_unique<RunningProgram>(QVZ_BINARY, std::vector<std::string>{}, Environment());
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    int fd;
    while ((fd = Connect(SocketFile())) < 0 && first->Running() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (fd >= 0) ::close(fd);
    EXPECT_GE(fd, 0) << "the first run never listened on " << SocketFile();
    return first;
  }

  // Launches the program with pictures of `names`, as a file manager does.
  testing_support::ProgramResult Launch(const std::vector<std::string>& names) {
    std::vector<std::string> arguments;
    for (const auto& name : names) arguments.push_back(Picture(name).string());
    return RunProgram(arguments, Environment(), kPatience);
  }

  TempDir runtime_;
  TempDir config_;
  TempDir pictures_;
};

TEST_F(LaterLaunch, HandsItsFilesToTheRunningProgramWhichSizesEachOnceAndQuits) {
  WriteTestPicture(Picture("a.jpg"), 3000, 2000);
  WriteTestPicture(Picture("b.jpg"), 400, 300);
  auto first = StartFirst();
  FileEvents events(pictures_.path());

  const auto second = Launch({"a.jpg", "b.jpg"});

  EXPECT_EQ(second.exit_status, 0);
  EXPECT_EQ(second.standard_error, "");
  // Started without files, the first run quits by itself only after documents.
  const auto first_result = first->Wait(kPatience);
  EXPECT_EQ(first_result.exit_status, 0);
  EXPECT_EQ(first_result.standard_error, "");
  EXPECT_EQ(testing_support::ReadPictureInfo(Picture("QVZ_a.jpg")).height, 1080);
  EXPECT_EQ(testing_support::ReadPictureInfo(Picture("QVZ_b.jpg")).height, 1080);
  EXPECT_EQ(events.TimesPutInPlace("QVZ_a.jpg"), 1);
  EXPECT_EQ(events.TimesPutInPlace("QVZ_b.jpg"), 1);
}

TEST_F(LaterLaunch, FindsTheRunningProgramInAFolderOnlyTheUserCanReach) {
  auto first = StartFirst();
  struct stat folder {};
  struct stat socket {};
  ASSERT_EQ(::lstat(Folder().c_str(), &folder), 0);
  ASSERT_EQ(::lstat(SocketFile().c_str(), &socket), 0);
  EXPECT_TRUE(S_ISDIR(folder.st_mode));
  EXPECT_EQ(folder.st_mode & 0777, 0700u);
  EXPECT_EQ(folder.st_uid, ::getuid());
  EXPECT_TRUE(S_ISSOCK(socket.st_mode));
  EXPECT_EQ(socket.st_mode & 0777, 0600u);
  EXPECT_EQ(socket.st_uid, ::getuid());
}

TEST_F(LaterLaunch, WithoutFilesRunsOnItsOwnWithItsOwnWindow) {
  WriteTestPicture(Picture("a.jpg"), 64, 48);
  auto first = StartFirst();

  // Well past the second after which it shows its window: it stays.
  const auto second = RunProgram({}, Environment(), std::chrono::seconds(3));

  EXPECT_EQ(second.exit_status, 128 + SIGKILL) << "the second run quit by itself";
  EXPECT_TRUE(first->Running());
  // The first run still takes the files of later launches.
  EXPECT_EQ(Launch({"a.jpg"}).exit_status, 0);
  EXPECT_EQ(first->Wait(kPatience).exit_status, 0);
  EXPECT_TRUE(fs::exists(Picture("QVZ_a.jpg")));
}

TEST_F(LaterLaunch, AfterTheRunningProgramIsKilledTheNextStartsTakeOver) {
  WriteTestPicture(Picture("a.jpg"), 64, 48);
  WriteTestPicture(Picture("b.jpg"), 64, 48);
  auto killed = StartFirst();
  killed->Signal(SIGKILL);
  ASSERT_EQ(killed->Wait(kPatience).exit_status, 128 + SIGKILL);
  ASSERT_TRUE(fs::exists(SocketFile())) << "nothing was left behind to recover from";

  // Nobody answers on the socket left behind: this launch sizes its own file.
  const auto alone = Launch({"a.jpg"});
  EXPECT_EQ(alone.exit_status, 0);
  EXPECT_EQ(alone.standard_error, "");
  EXPECT_TRUE(fs::exists(Picture("QVZ_a.jpg")));

  // And a new first run takes later launches' files again.
  auto first = StartFirst();
  EXPECT_EQ(Launch({"b.jpg"}).exit_status, 0);
  EXPECT_EQ(first->Wait(kPatience).exit_status, 0);
  EXPECT_TRUE(fs::exists(Picture("QVZ_b.jpg")));
}

TEST_F(LaterLaunch, ThatTheRunningProgramDoesNotAnswerSizesItsFilesItselfAndNoneTwice) {
  WriteTestPicture(Picture("a.jpg"), 64, 48);
  WriteTestPicture(Picture("b.jpg"), 64, 48);
  auto first = StartFirst();
  FileEvents events(pictures_.path());

  first->Signal(SIGSTOP);
  const auto unanswered = Launch({"a.jpg"});
  first->Signal(SIGCONT);

  EXPECT_EQ(unanswered.exit_status, 0);
  EXPECT_EQ(unanswered.standard_error, "");
  EXPECT_TRUE(fs::exists(Picture("QVZ_a.jpg")));
  // The first run, going on, finds the message it never answered, and leaves
  // it; it takes the next launch's file as usual and quits after it.
  EXPECT_EQ(Launch({"b.jpg"}).exit_status, 0);
  EXPECT_EQ(first->Wait(kPatience).exit_status, 0);
  EXPECT_EQ(events.TimesPutInPlace("QVZ_a.jpg"), 1);
  EXPECT_EQ(events.TimesPutInPlace("QVZ_b.jpg"), 1);
}

TEST_F(LaterLaunch, MalformedMessagesAreDroppedUnansweredAndTheRunningProgramGoesOn) {
  WriteTestPicture(Picture("x.jpg"), 64, 48);
  auto first = StartFirst();
  FileEvents events(pictures_.path());
  const std::string greeting(DocumentsMessage::kGreeting);
  const std::string picture = Picture("x.jpg").string() + '\0';
  const std::string longest_path = "/" + std::string(DocumentsMessage::kMaxPathBytes - 1, 'a') + '\0';
  std::string too_large = greeting;
  while (too_large.size() <= DocumentsMessage::kMaxMessageBytes) too_large += longest_path;
  std::string too_many = greeting;
  for (size_t i = 0; i <= DocumentsMessage::kMaxDocuments; ++i) too_many += picture;

  const struct {
    const char* what;
    std::string message;
    bool end_writing;
  } cases[] = {
      {"another program's words", "hello\n", true},
      {"another version of the exchange", "OPEN-DOCUMENTS/2" + std::string(1, '\0') + picture + '\0', true},
      {"a relative path among absolute ones", greeting + picture + "x.jpg" + '\0' + '\0', true},
      {"a path longer than any", greeting + "/" + longest_path + '\0', true},
      {"no documents", greeting + '\0', true},
      {"bytes after the end", greeting + picture + '\0' + "more", true},
      {"more bytes than a message may have", too_large + '\0', true},
      {"more documents than a message may name", too_many + '\0', true},
      {"cut off", greeting + picture, true},
      {"silence", "", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Send(SocketFile(), c.message, c.end_writing), "") << c.what;
    EXPECT_TRUE(first->Running()) << c.what;
  }

  EXPECT_FALSE(fs::exists(Picture("QVZ_x.jpg")));
  EXPECT_EQ(Launch({"x.jpg"}).exit_status, 0);
  EXPECT_EQ(first->Wait(kPatience).exit_status, 0);
  EXPECT_EQ(events.TimesPutInPlace("QVZ_x.jpg"), 1);
}

}  // namespace
