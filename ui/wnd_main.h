#pragma once

#include <memory>
#include <string>

#include "framework/window.h"

namespace fw {
class HTMLViewer;
class ImageWell;
class Label;
class MenuItem;
class PushButton;
class QuitMenuItem;
class TextField;
}  // namespace fw

namespace ui {

// The settings window: the three limits, the Defaults, Cancel and OK
// buttons, the logo and the About panel. There is one, made hidden at start.
// Its members live in
//   wnd_main.cpp          its making, its controls and menu items, the accessor ::WndMain;
//   wnd_main_buttons.cpp  what the buttons and the close box do;
//   wnd_main_about.cpp    the About label and page, and the links followed from it.
class WndMain : public fw::Window {
 public:
  // The class name by which the framework keeps the live window.
  std::string ClassName() const override { return "WndMain.WndMain"; }

  // Installs the shared menu bar and applies the window's record.
  void Layout() override;
  // Makes the twelve controls.
  void CreateControls() override;
  // Creates, registers, configures and binds the controls in tab order.
  void _CreateControls0();

  // The controls, looked up by name; nil when there is none of that name.
  std::shared_ptr<fw::TextField> TxtMaxWidth() const;
  std::shared_ptr<fw::Label> LblMaxWidth() const;
  std::shared_ptr<fw::TextField> TxtMaxHeight() const;
  std::shared_ptr<fw::Label> LblMaxHeight() const;
  std::shared_ptr<fw::Label> LblMaxHeight1() const;
  std::shared_ptr<fw::TextField> TxtMaxSize() const;
  std::shared_ptr<fw::PushButton> BtnOK() const;
  std::shared_ptr<fw::ImageWell> ImageWell1() const;
  std::shared_ptr<fw::PushButton> BtnDefaults() const;
  std::shared_ptr<fw::PushButton> BtnCancel() const;
  std::shared_ptr<fw::HTMLViewer> AboutHTMLViewer() const;
  std::shared_ptr<fw::Label> TxtAbout() const;

  // Stores the typed limits that are in range, saves them and quits.
  void BtnOK_Action(std::shared_ptr<fw::PushButton> button);
  // Puts the default limits back into the fields.
  void BtnDefaults_Action(std::shared_ptr<fw::PushButton> button);
  // Quits without storing anything.
  void BtnCancel_Action(std::shared_ptr<fw::PushButton> button);
  // Lets the About page itself load and hands every later address to the
  // web browser instead; True cancels the load.
  bool AboutHTMLViewer_CancelLoad(std::shared_ptr<fw::HTMLViewer> viewer, std::string address);

  // The items of the window's menu bar, looked up by name. Raise
  // NilObjectException when the window has no menu bar.
  std::shared_ptr<fw::MenuItem> EditMenu() const;
  std::shared_ptr<fw::MenuItem> EditSelectAll() const;
  std::shared_ptr<fw::MenuItem> EditSeparator2() const;
  std::shared_ptr<fw::MenuItem> EditClear() const;
  std::shared_ptr<fw::MenuItem> EditPaste() const;
  std::shared_ptr<fw::MenuItem> EditCopy() const;
  std::shared_ptr<fw::MenuItem> EditCut() const;
  std::shared_ptr<fw::MenuItem> EditSeparator1() const;
  std::shared_ptr<fw::MenuItem> EditUndo() const;
  std::shared_ptr<fw::MenuItem> FileMenu() const;
  std::shared_ptr<fw::QuitMenuItem> FileQuit() const;

  // Fills the About label and loads the About page.
  void Event_Open() override;
  // Closing the window quits without storing anything.
  void Event_Close() override;

 private:
  template <class T>
  std::shared_ptr<T> ControlNamed(const char* name) const;
  template <class T>
  std::shared_ptr<T> MenuItemNamed(const char* name) const;
  void BindViewer();

  bool fAboutInitialized = false;
};

}  // namespace ui

// The live settings window, made (hidden) when there is none.
std::shared_ptr<ui::WndMain> WndMain();
