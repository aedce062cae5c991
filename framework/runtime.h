#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "framework/exceptions.h"

namespace fw {

class Application;

// Starts the runtime. The arguments after the program name are the documents
// the desktop hands over; they reach the application as OpenDocument events.
// When no display can be reached the runtime falls back to an off-screen
// one, where pictures work and windows cannot be shown. A write past the
// process's file-size limit then fails with an error instead of ending it.
// The environment is left as it is, for the programs this one starts (see
// process_setup.h).
//
// One run per user takes the documents of later launches (see
// later_launches.h): when another run of the program is going, the
// documents are handed to it and, once it has taken them, this process exits
// here, with 0 (1 when a named file was missing). Documents taken from later
// launches are delivered as OpenDocument events like the run's own.
void RuntimeInit(int argc, char** argv);

// Stops the runtime and gives the process's exit status: the code passed to
// Quit when it is not 0, else 1 if any exception went unhandled or a document
// was missing or unreadable, else 0.
// Releases the application object and closes the toolkit.
int RuntimeExit();

// Runs the framework's own initialisation, then the start-up call-back.
void _RunFrameworkInitialization(const std::function<void()>& startup);

// Runs the event loop until Quit: delivers Open once, then one OpenDocument
// per document, each from the loop and never inside another handler.
void _RuntimeRun();

// Ends the event loop, once the documents already queued are delivered, and
// stops taking documents from later launches. A second call while quitting
// does no harm.
void Quit(int code = 0);

// Hands an exception that nobody caught to the framework: it prints one line
// on stderr, "<program>: <context>: <what went wrong>" (see report.h), and the
// run will exit with 1. `context` is the document's path, the event's name,
// or what the program was doing; empty leaves it out.
void _UnhandledException(const std::exception& error, const std::string& context = {});

// Runs `handler` as the framework runs every event handler: an exception that
// leaves it goes to _UnhandledException with `context`, and the run goes on.
void RuntimeDispatchEvent(const std::function<void()>& handler, const std::string& context = {});

// Registers the application object; _GetAppObject gives it back (nil before).
void _RuntimeRegisterAppObject(std::shared_ptr<Application> app);
std::shared_ptr<Application> _GetAppObject();

// The cooperative yield. Handlers are never re-entered from here: no other
// document or timer is delivered in the middle of a handler.
void RuntimeBackgroundTask();

// True on the thread that called RuntimeInit.
bool RuntimeIsMainThread();
// Raises ThreadAccessingUIException off the main thread.
void RuntimeCheckMainThread();

// True when RuntimeInit reached a display, or the caller chose the platform
// through QT_QPA_PLATFORM; false when it fell back to an off-screen one.
bool RuntimeHasDisplay();

// True when `path` names a document handed to this run, delivered already or
// still waiting, however its folder is spelt.
bool RuntimeIsDocument(const std::filesystem::path& path);

// The program's name as used at the start of its messages on stderr.
const std::string& RuntimeProgramName();

}  // namespace fw
