#include "framework/runtime.h"

#include <QApplication>
#include <QTimer>
#ifdef Q_OS_MACOS
#include <QFile>
#include <QFileOpenEvent>
#endif

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <iostream>
#include <thread>
#include <vector>

#include "framework/application.h"
#include "framework/exceptions.h"
#include "framework/folder_item.h"
#include "framework/later_launches.h"
#include "framework/process_setup.h"
#include "framework/report.h"

namespace fw {
namespace {

struct RuntimeState {
  std::unique_ptr<QApplication> qt_app;
  std::thread::id main_thread;
  std::string program_name = "qvz";
  bool has_display = false;
  std::deque<std::filesystem::path> documents;     // waiting to be delivered
  std::vector<std::filesystem::path> handed_over;  // every document of the run, delivered or waiting, absolute
  LaterLaunches later_launches;
  std::shared_ptr<Application> app_object;
  bool open_scheduled = false;
  bool open_delivered = false;  // documents may follow
  bool delivery_scheduled = false;
  bool in_loop = false;
  bool quitting = false;
  int quit_code = 0;
  bool any_failure = false;  // a document failed or an exception went unhandled
};

RuntimeState& State() {
  static RuntimeState state;
  return state;
}

void ReportMissing(const std::filesystem::path& path) {
  ReportFile(path, "no such file");
  State().any_failure = true;
}

// A document that is gone, or cannot be read, is the user's to hear of: the
// handler only learns that it holds no picture. A folder, or anything else
// that is no file, is passed over without a word, like a file that is no
// picture.
void ReportUnusable(const std::filesystem::path& path) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  if (!std::filesystem::exists(status)) {
    ReportMissing(path);
    return;
  }
  if (!std::filesystem::is_regular_file(status)) return;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd >= 0) {
    ::close(fd);
    return;
  }
  ReportFile(path, DescribeFailure(IOException("read", path, ErrnoText(errno)), path.string()));
  State().any_failure = true;
}

void AddDocument(std::filesystem::path path) {
  RuntimeState& state = State();
  std::error_code error;
  state.handed_over.push_back(std::filesystem::absolute(path, error).lexically_normal());
  state.documents.push_back(std::move(path));
}

void DeliverNextDocument();

// Each document gets a pass of its own through the event loop, so a handler
// never runs inside another one.
void ScheduleDelivery() {
  RuntimeState& state = State();
  if (!state.open_delivered || state.delivery_scheduled || state.documents.empty()) return;
  state.delivery_scheduled = true;
  QTimer::singleShot(0, &DeliverNextDocument);
}

// Documents already queued are delivered even after Quit: a later launch was
// told they would be, and has ended. The loop ends after the last.
void DeliverNextDocument() {
  RuntimeState& state = State();
  state.delivery_scheduled = false;
  if (!state.documents.empty()) {
    std::filesystem::path path = std::move(state.documents.front());
    state.documents.pop_front();
    // A file can go while the ones before it are handled. It is still handed
    // over, as the handler's end is what lets the run end.
    ReportUnusable(path);
    if (state.app_object) {
      auto app = state.app_object;
      auto item = std::make_shared<FolderItem>(path);
      RuntimeDispatchEvent([&] { app->Event_OpenDocument(item); }, path.string());
    }
  }
  if (!state.documents.empty()) {
    ScheduleDelivery();
  } else if (state.quitting && state.in_loop) {
    QApplication::exit(state.quit_code);
  }
}

void DeliverOpen() {
  RuntimeState& state = State();
  if (state.quitting) return;
  state.open_delivered = true;
  if (state.app_object) {
    auto app = state.app_object;
    RuntimeDispatchEvent([&] { app->Event_Open(); });
  }
  ScheduleDelivery();
}

// Documents that reach the running program from elsewhere join the queue.
void TakeDocuments(std::vector<std::filesystem::path> documents) {
  RuntimeState& state = State();
  if (state.quitting) return;
  for (auto& document : documents) AddDocument(std::move(document));
  ScheduleDelivery();
}

// The desktop hands over only files that exist; a name typed on a command
// line may not. It is a document all the same, one that fails when its turn
// comes: the user hears of it, and the run ends as any run with documents
// does, instead of showing the settings window.
void QueueDocuments(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::error_code error;
    AddDocument(std::filesystem::absolute(std::filesystem::path(argv[i]), error));
  }
}

// The toolkit's own chatter (a missing runtime folder over ssh, a font it
// could not find) is not the user's business: only its errors are shown.
void FilterToolkitMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtDebugMsg || type == QtInfoMsg || type == QtWarningMsg) return;
  ReportLine(message.toStdString());
}

// A later launch ends here once the running program has taken its
// documents: only those that were missing are left for it to report.
void EndIfHandedOver() {
  RuntimeState& state = State();
  const std::vector<std::filesystem::path> documents(state.documents.begin(), state.documents.end());
  const auto missing = state.later_launches.HandToRunningProgram(state.program_name, documents);
  if (!missing) return;
  for (const auto& document : *missing) ReportMissing(document);
  std::cout.flush();
  std::cerr.flush();
  std::exit(state.any_failure ? 1 : 0);
}

// Qt takes options such as -style out of its arguments; every argument here
// is a document, so Qt sees the program name alone, and the platform when
// the framework chose it. The platform goes as an option rather than through
// QT_QPA_PLATFORM, which every program started from this one would inherit.
void StartToolkit(char* program, const DisplayPlatform& platform) {
  static std::string platform_name;
  static char platform_option[] = "-platform";
  static std::array<char*, 4> qt_argv{};
  static int qt_argc;
  platform_name = platform.name;
  qt_argv = {program, nullptr, nullptr, nullptr};
  qt_argc = 1;
  if (!platform_name.empty()) {
    qt_argv[qt_argc++] = platform_option;
    qt_argv[qt_argc++] = platform_name.data();
  }
  State().qt_app = std::make_unique<QApplication>(qt_argc, qt_argv.data());
}

#ifdef Q_OS_MACOS
// The Finder hands files over as file-open events, to a program it starts as
// well as to one that runs, never as arguments.
class FileOpenEvents : public QObject {
 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::FileOpen) return QObject::eventFilter(watched, event);
    const QString file = static_cast<QFileOpenEvent*>(event)->file();
    TakeDocuments({std::filesystem::path(QFile::encodeName(file).toStdString())});
    return true;
  }
};
#endif

}  // namespace

void RuntimeInit(int argc, char** argv) {
  RuntimeState& state = State();
  if (state.qt_app) return;
  const DisplayPlatform platform = SetUpProcess();
  state.main_thread = std::this_thread::get_id();
  if (argc > 0 && argv[0] != nullptr) {
    state.program_name = std::filesystem::path(argv[0]).filename().string();
  }
  QueueDocuments(argc, argv);
  EndIfHandedOver();

  qInstallMessageHandler(&FilterToolkitMessages);
  StartToolkit(argv != nullptr && argc > 0 ? argv[0] : const_cast<char*>("qvz"), platform);
  QApplication::setQuitOnLastWindowClosed(false);
  state.has_display = platform.chosen_by_user || QGuiApplication::platformName() != QStringLiteral("offscreen");
#ifdef Q_OS_MACOS
  static FileOpenEvents file_open_events;
  state.qt_app->installEventFilter(&file_open_events);
#endif
  state.later_launches.Listen(&TakeDocuments);
}

int RuntimeExit() {
  RuntimeState& state = State();
  state.later_launches.Stop();
  state.app_object.reset();
  // The toolkit must close before the C++ run-time tears down its statics.
  // Open windows are never freed (see window.cpp), so no widget outlives it.
  state.qt_app.reset();
  std::cout.flush();
  std::cerr.flush();
  if (state.quit_code != 0) return state.quit_code;
  return state.any_failure ? 1 : 0;
}

void _RunFrameworkInitialization(const std::function<void()>& startup) {
  if (startup) startup();
}

void _RuntimeRun() {
  RuntimeState& state = State();
  if (state.quitting) {
    state.quitting = false;
    return;
  }
  if (!state.open_scheduled) {
    state.open_scheduled = true;
    QTimer::singleShot(0, &DeliverOpen);
  }
  state.in_loop = true;
  QApplication::exec();
  state.in_loop = false;
  state.quitting = false;
}

void Quit(int code) {
  RuntimeState& state = State();
  if (state.quitting) return;
  state.quitting = true;
  state.quit_code = code;
  // From now on later launches handle their documents themselves.
  state.later_launches.Stop();
  // Otherwise the last document's delivery ends the loop.
  if (state.in_loop && (!state.open_delivered || state.documents.empty())) QApplication::exit(code);
}

void _UnhandledException(const std::exception& error, const std::string& context) {
  State().any_failure = true;
  const std::string what = DescribeFailure(error, context);
  if (context.empty()) {
    ReportLine(what);
  } else {
    ReportFile(context, what);
  }
}

void RuntimeDispatchEvent(const std::function<void()>& handler, const std::string& context) {
  try {
    handler();
  } catch (const std::exception& error) {
    _UnhandledException(error, context);
  }
}

void _RuntimeRegisterAppObject(std::shared_ptr<Application> app) { State().app_object = std::move(app); }

std::shared_ptr<Application> _GetAppObject() { return State().app_object; }

void RuntimeBackgroundTask() {
  // Handlers run to their end before the loop delivers anything else, so
  // there is nothing to hand control to here.
}

bool RuntimeIsMainThread() { return std::this_thread::get_id() == State().main_thread; }

void RuntimeCheckMainThread() {
  if (!RuntimeIsMainThread()) throw ThreadAccessingUIException();
}

bool RuntimeHasDisplay() { return State().has_display; }

bool RuntimeIsDocument(const std::filesystem::path& path) {
  std::error_code error;
  const std::filesystem::path wanted = std::filesystem::absolute(path, error).lexically_normal();
  for (const std::filesystem::path& document : State().handed_over) {
    if (document.filename() != wanted.filename()) continue;
    // Two spellings of one folder (through a link, say) are one folder.
    if (document == wanted || std::filesystem::equivalent(document.parent_path(), wanted.parent_path(), error)) {
      return true;
    }
  }
  return false;
}

const std::string& RuntimeProgramName() { return State().program_name; }

}  // namespace fw
