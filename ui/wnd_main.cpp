#include "ui/wnd_main.h"

#include <functional>

#include "framework/exceptions.h"
#include "framework/html_viewer.h"
#include "framework/image_well.h"
#include "framework/label.h"
#include "framework/menu_item.h"
#include "framework/object.h"
#include "framework/push_button.h"
#include "framework/set_properties.h"
#include "framework/text_field.h"
#include "ui/logo.h"
#include "ui/main_menu_bar.h"
#include "ui/window_records.h"

namespace ui {
namespace {

// The text size unit the controls are given before their records.
constexpr int32_t kTextUnit = 0;

template <class T>
void SetTextUnit(T& control) {
  control.SetTextUnit(kTextUnit);
}

}  // namespace

void WndMain::Layout() {
  SetMenuBar(::MainMenuBar());
  fw::_SetProperties(*this, WindowRecord());
}

void WndMain::CreateControls() { _CreateControls0(); }

namespace {

// Makes one control the way every control is made: allocated in the window,
// constructed, registered under its name, configured, then given its record.
template <class T>
void AddControl(WndMain& window, const char* name, const std::string& record,
                const std::function<void(T&)>& configure) {
  auto control = window.__New<T>();
  control->Constructor();
  window._AddControl(name, control);
  auto registered = fw::NotNil(fw::RuntimeCheckCast<T>(window._ControlByName(name)));
  if (configure) configure(*registered);
  fw::_SetProperties(*registered, record);
}

template <class Method>
void BindAction(WndMain& window, const std::shared_ptr<fw::PushButton>& button, Method method) {
  auto self = fw::RuntimeCheckCast<WndMain>(window.shared_from_this());
  fw::RuntimeAddEventHandler(fw::NotNil(button)->Action(),
                             fw::RuntimeCreateDelegate(self, method, "( PushButton )", true));
}

}  // namespace

void WndMain::_CreateControls0() {
  AddControl<fw::TextField>(*this, "TxtMaxWidth", TxtMaxWidthRecord(), SetTextUnit<fw::TextField>);
  AddControl<fw::Label>(*this, "LblMaxWidth", LblMaxWidthRecord(), SetTextUnit<fw::Label>);
  AddControl<fw::TextField>(*this, "TxtMaxHeight", TxtMaxHeightRecord(), SetTextUnit<fw::TextField>);
  AddControl<fw::Label>(*this, "LblMaxHeight", LblMaxHeightRecord(), SetTextUnit<fw::Label>);
  AddControl<fw::Label>(*this, "LblMaxHeight1", LblMaxHeight1Record(), SetTextUnit<fw::Label>);
  AddControl<fw::TextField>(*this, "TxtMaxSize", TxtMaxSizeRecord(), SetTextUnit<fw::TextField>);
  AddControl<fw::PushButton>(*this, "BtnOK", BtnOKRecord(), SetTextUnit<fw::PushButton>);
  BindAction(*this, BtnOK(), &WndMain::BtnOK_Action);
  // A logo that cannot be loaded leaves the well empty; the window is still
  // usable.
  AddControl<fw::ImageWell>(*this, "ImageWell1", ImageWell1Record(),
                            [](fw::ImageWell& well) { well.SetImage(x_mivologo::mivologo()); });
  AddControl<fw::PushButton>(*this, "BtnDefaults", BtnDefaultsRecord(), SetTextUnit<fw::PushButton>);
  BindAction(*this, BtnDefaults(), &WndMain::BtnDefaults_Action);
  AddControl<fw::PushButton>(*this, "BtnCancel", BtnCancelRecord(), SetTextUnit<fw::PushButton>);
  BindAction(*this, BtnCancel(), &WndMain::BtnCancel_Action);
  AddControl<fw::HTMLViewer>(*this, "AboutHTMLViewer", AboutHTMLViewerRecord(), {});
  BindViewer();
  AddControl<fw::Label>(*this, "TxtAbout", TxtAboutRecord(), SetTextUnit<fw::Label>);
}

void WndMain::BindViewer() {
  auto viewer = fw::NotNil(AboutHTMLViewer());
  // The viewer's own edit actions decline every Edit command, so the
  // framework's handling of the focused control goes on.
  const std::pair<const char*, bool (fw::HTMLViewer::*)()> edit_actions[] = {
      {"EditClear", &fw::HTMLViewer::_EditClear_Action},
      {"EditCopy", &fw::HTMLViewer::_EditCopy_Action},
      {"EditCut", &fw::HTMLViewer::_EditCut_Action},
      {"EditPaste", &fw::HTMLViewer::_EditPaste_Action},
      {"EditSelectAll", &fw::HTMLViewer::_EditSelectAll_Action},
  };
  for (const auto& [item_name, action] : edit_actions) {
    // Held weakly: the viewer keeps its handlers, and must not keep itself.
    auto handler = fw::RuntimeCreateDelegate(viewer, action, "(  ) as Boolean", true);
    viewer->_AddMenuHandler(item_name, [handler] { return handler->Invoke(); });
  }
  auto self = fw::RuntimeCheckCast<WndMain>(shared_from_this());
  fw::RuntimeAddEventHandler(
      viewer->CancelLoad(),
      fw::RuntimeCreateDelegate(self, &WndMain::AboutHTMLViewer_CancelLoad, "( HTMLViewer, String ) as Boolean", true));
}

template <class T>
std::shared_ptr<T> WndMain::ControlNamed(const char* name) const {
  return fw::RuntimeCheckCast<T>(_ControlByName(name));
}

std::shared_ptr<fw::TextField> WndMain::TxtMaxWidth() const { return ControlNamed<fw::TextField>("TxtMaxWidth"); }
std::shared_ptr<fw::Label> WndMain::LblMaxWidth() const { return ControlNamed<fw::Label>("LblMaxWidth"); }
std::shared_ptr<fw::TextField> WndMain::TxtMaxHeight() const { return ControlNamed<fw::TextField>("TxtMaxHeight"); }
std::shared_ptr<fw::Label> WndMain::LblMaxHeight() const { return ControlNamed<fw::Label>("LblMaxHeight"); }
std::shared_ptr<fw::Label> WndMain::LblMaxHeight1() const { return ControlNamed<fw::Label>("LblMaxHeight1"); }
std::shared_ptr<fw::TextField> WndMain::TxtMaxSize() const { return ControlNamed<fw::TextField>("TxtMaxSize"); }
std::shared_ptr<fw::PushButton> WndMain::BtnOK() const { return ControlNamed<fw::PushButton>("BtnOK"); }
std::shared_ptr<fw::ImageWell> WndMain::ImageWell1() const { return ControlNamed<fw::ImageWell>("ImageWell1"); }
std::shared_ptr<fw::PushButton> WndMain::BtnDefaults() const { return ControlNamed<fw::PushButton>("BtnDefaults"); }
std::shared_ptr<fw::PushButton> WndMain::BtnCancel() const { return ControlNamed<fw::PushButton>("BtnCancel"); }
std::shared_ptr<fw::HTMLViewer> WndMain::AboutHTMLViewer() const {
  return ControlNamed<fw::HTMLViewer>("AboutHTMLViewer");
}
std::shared_ptr<fw::Label> WndMain::TxtAbout() const { return ControlNamed<fw::Label>("TxtAbout"); }

template <class T>
std::shared_ptr<T> WndMain::MenuItemNamed(const char* name) const {
  return fw::RuntimeCheckCast<T>(fw::NotNil(MenuBar())->_Lookup(name));
}

std::shared_ptr<fw::MenuItem> WndMain::EditMenu() const { return MenuItemNamed<fw::MenuItem>("EditMenu"); }
std::shared_ptr<fw::MenuItem> WndMain::EditSelectAll() const { return MenuItemNamed<fw::MenuItem>("EditSelectAll"); }
std::shared_ptr<fw::MenuItem> WndMain::EditSeparator2() const { return MenuItemNamed<fw::MenuItem>("EditSeparator2"); }
std::shared_ptr<fw::MenuItem> WndMain::EditClear() const { return MenuItemNamed<fw::MenuItem>("EditClear"); }
std::shared_ptr<fw::MenuItem> WndMain::EditPaste() const { return MenuItemNamed<fw::MenuItem>("EditPaste"); }
std::shared_ptr<fw::MenuItem> WndMain::EditCopy() const { return MenuItemNamed<fw::MenuItem>("EditCopy"); }
std::shared_ptr<fw::MenuItem> WndMain::EditCut() const { return MenuItemNamed<fw::MenuItem>("EditCut"); }
std::shared_ptr<fw::MenuItem> WndMain::EditSeparator1() const { return MenuItemNamed<fw::MenuItem>("EditSeparator1"); }
std::shared_ptr<fw::MenuItem> WndMain::EditUndo() const { return MenuItemNamed<fw::MenuItem>("EditUndo"); }
std::shared_ptr<fw::MenuItem> WndMain::FileMenu() const { return MenuItemNamed<fw::MenuItem>("FileMenu"); }
std::shared_ptr<fw::QuitMenuItem> WndMain::FileQuit() const { return MenuItemNamed<fw::QuitMenuItem>("FileQuit"); }

}  // namespace ui

std::shared_ptr<ui::WndMain> WndMain() {
  std::shared_ptr<fw::Window> window = fw::_GetImplicitWindow("WndMain.WndMain");
  if (!window) {
    auto created = std::make_shared<ui::WndMain>();
    created->Constructor();
    window = created;
  }
  return fw::RuntimeCheckCast<ui::WndMain>(window);
}
