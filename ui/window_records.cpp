#include "ui/window_records.h"

#include <cstdint>
#include <initializer_list>
#include <limits>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/property_record.h"

namespace ui {
namespace {

using namespace std::string_literals;

// Entries are written in exactly the order listed: the setter may not care,
// but the records are meant to be the same bytes on every build.
struct Entry {
  std::string_view name;
  fw::PropertyValue value;
};
using Entries = std::vector<Entry>;

// One item of a record's list: a single entry, or a named block of entries
// that several records share, written where it stands in the list.
class Piece {
 public:
  Piece(std::string_view name, fw::PropertyValue value) : entries_{{name, std::move(value)}} {}
  Piece(Entries block) : entries_(std::move(block)) {}

  const Entries& entries() const { return entries_; }

 private:
  Entries entries_;
};

Entries Join(std::initializer_list<Piece> pieces) {
  Entries entries;
  for (const Piece& piece : pieces) {
    entries.insert(entries.end(), piece.entries().begin(), piece.entries().end());
  }
  return entries;
}

std::string Encode(std::initializer_list<Piece> pieces) {
  std::string record;
  for (const Entry& entry : Join(pieces)) fw::AppendPropertyEntry(record, entry.name, entry.value);
  return record;
}

// A control that is not part of a control set carries the lowest Int32 as its index.
constexpr int32_t kNotInControlSet = std::numeric_limits<int32_t>::min();
constexpr fw::Color kWhite{0xFF, 0xFF, 0xFF};
constexpr fw::Color kBlack{0x00, 0x00, 0x00};

// Where a control sits in the window's content, in pixels.
struct Bounds {
  int32_t left = 0;
  int32_t top = 0;
  int32_t width = 0;
  int32_t height = 0;
};

// The window edges a control keeps its distance to when the window is resized.
struct Locks {
  bool left = false;
  bool top = false;
  bool right = false;
  bool bottom = false;
};

constexpr Locks kTopRight{.top = true, .right = true};
constexpr Locks kTopLeft{.left = true, .top = true};
constexpr Locks kTopLeftRight{.left = true, .top = true, .right = true};
constexpr Locks kAllEdges{.left = true, .top = true, .right = true, .bottom = true};
constexpr Locks kBottomLeft{.left = true, .bottom = true};
constexpr Locks kBottomRight{.right = true, .bottom = true};

// What every control's record says of the control itself, whatever its kind.
struct Control {
  std::string_view name;
  int32_t tab_index = 0;
  Bounds bounds;
  Locks locks;
};

// The edges the control keeps to, its bounds, and its name as a control of
// its own, outside any control set.
Entries Place(const Control& control) {
  return Join({
      {"LockBottom", control.locks.bottom},
      {"LockRight", control.locks.right},
      {"LockTop", control.locks.top},
      {"LockLeft", control.locks.left},
      {"Height", control.bounds.height},
      {"Width", control.bounds.width},
      {"Top", control.bounds.top},
      {"Left", control.bounds.left},
      {"Index", kNotInControlSet},
      {"Name", std::string(control.name)},
  });
}

// The control's turn in the tab order, on the window's one tab panel, then
// its place.
Entries TabOrderAndPlace(const Control& control) {
  return Join({
      {"TabIndex", control.tab_index},
      {"TabPanelIndex", 0},
      Place(control),
  });
}

// Every text here is plain, in the system font.
Entries SystemFont() {
  return Join({
      {"Underline", false},
      {"Italic", false},
      {"Bold", false},
      {"TextFont", "System"s},
  });
}

// The three limit fields take at most four digits; they differ only in their
// row and their place in the tab order.
std::string TextFieldRecord(std::string_view name, int32_t tab_index, int32_t top) {
  const Control field{
      .name = name,
      .tab_index = tab_index,
      .bounds = {.left = 580, .top = top, .width = 54, .height = 22},
      .locks = kTopRight,
  };
  return Encode({
      {"DataField", ""s},
      {"DataSource", ""s},
      {"AutomaticallyCheckSpelling", false},
      {"Alignment", 3},
      {"AcceptTabs", false},
      {"LimitText", 4},
      {"ReadOnly", false},
      {"Mask", "####"s},
      {"Text", ""s},
      {"CueText", ""s},
      SystemFont(),
      {"AutoDeactivate", true},
      {"HelpTag", ""s},
      {"Visible", true},
      {"Format", ""s},
      {"Enabled", true},
      {"BackColor", kWhite},
      {"TextColor", kBlack},
      {"UseFocusRing", true},
      {"Password", false},
      {"Border", true},
      {"TabStop", true},
      TabOrderAndPlace(field),
  });
}

struct LabelSetup {
  Control control;
  std::string_view text;
  bool multiline = false;
  int32_t text_align = 0;
};

// What a label shows and how, the part of its record that comes before its
// tab order.
Entries LabelLook(const LabelSetup& label) {
  return Join({
      {"InitialParent", ""s},
      {"DataField", ""s},
      {"DataSource", ""s},
      SystemFont(),
      {"AutoDeactivate", true},
      {"HelpTag", ""s},
      {"Transparent", false},
      {"Selectable", false},
      {"Visible", true},
      {"Enabled", true},
      {"Multiline", label.multiline},
      {"TextColor", kBlack},
      {"TextAlign", label.text_align},
      {"Text", std::string(label.text)},
  });
}

// The labels of the three limit fields, right-aligned in a column to their left.
std::string LimitLabelRecord(std::string_view name, std::string_view text, int32_t tab_index, int32_t top,
                             int32_t height) {
  const LabelSetup label{
      .control = {.name = name,
                  .tab_index = tab_index,
                  .bounds = {.left = 444, .top = top, .width = 124, .height = height},
                  .locks = kTopRight},
      .text = text,
      .text_align = 2,
  };
  return Encode({
      LabelLook(label),
      TabOrderAndPlace(label.control),
      {"TabStop", true},
  });
}

struct ButtonSetup {
  std::string_view name;
  std::string_view caption;
  std::string_view help_tag;
  bool is_cancel = false;
  bool is_default = false;
  int32_t tab_index = 0;
  int32_t left = 0;
  Locks locks;
};

// The three buttons share one row 20 pixels above the window's bottom edge.
std::string ButtonRecord(const ButtonSetup& button) {
  const Control control{
      .name = button.name,
      .tab_index = button.tab_index,
      .bounds = {.left = button.left, .top = 288, .width = 80, .height = 20},
      .locks = button.locks,
  };
  return Encode({
      {"InitialParent", ""s},
      SystemFont(),
      {"ButtonStyle", 0},
      {"AutoDeactivate", true},
      {"HelpTag", std::string(button.help_tag)},
      {"Visible", true},
      {"Enabled", true},
      {"Cancel", button.is_cancel},
      {"Default", button.is_default},
      {"Caption", std::string(button.caption)},
      {"TabStop", true},
      TabOrderAndPlace(control),
  });
}

}  // namespace

const std::string& WindowRecord() {
  static const std::string record = Encode({
      {"Placement", 0},
      {"Width", 654},
      {"Height", 328},
      {"MinWidth", 64},
      {"MinHeight", 64},
      {"MaxWidth", 32000},
      {"MaxHeight", 32000},
      {"Frame", 0},
      {"Composite", true},
      {"HasBackColor", false},
      {"BackColor", kWhite},
      {"Title", "QVZ Image Resizer Preferences"s},
      // Hidden: start-up shows the window only when no picture was dropped.
      {"Visible", false},
      {"FullScreen", false},
      {"MenuBarVisible", true},
      {"CloseButton", true},
      {"Resizeable", true},
      {"LiveResize", false},
      {"MaximizeButton", false},
      {"MinimizeButton", false},
      {"FullScreenButton", false},
      {"MacProcID", 0},
  });
  return record;
}

const std::string& TxtMaxWidthRecord() {
  static const std::string record = TextFieldRecord("TxtMaxWidth", 0, 27);
  return record;
}

const std::string& LblMaxWidthRecord() {
  static const std::string record = LimitLabelRecord("LblMaxWidth", "Max Width (px):", 1, 27, 20);
  return record;
}

const std::string& TxtMaxHeightRecord() {
  static const std::string record = TextFieldRecord("TxtMaxHeight", 2, 61);
  return record;
}

const std::string& LblMaxHeightRecord() {
  static const std::string record = LimitLabelRecord("LblMaxHeight", "Max Height (px):", 3, 61, 20);
  return record;
}

const std::string& LblMaxHeight1Record() {
  static const std::string record = LimitLabelRecord("LblMaxHeight1", "Max Size (KB):", 4, 95, 21);
  return record;
}

const std::string& TxtMaxSizeRecord() {
  static const std::string record = TextFieldRecord("TxtMaxSize", 5, 94);
  return record;
}

const std::string& BtnOKRecord() {
  static const std::string record = ButtonRecord({
      .name = "BtnOK",
      .caption = "OK",
      .help_tag = "",
      .is_default = true,
      .tab_index = 6,
      .left = 554,
      .locks = kBottomRight,
  });
  return record;
}

const std::string& ImageWell1Record() {
  static const std::string record = Encode({
      {"Enabled", true},
      {"AutoDeactivate", true},
      {"HelpTag", ""s},
      {"Visible", true},
      {"InitialParent", ""s},
      {"TabStop", true},
      TabOrderAndPlace({
          .name = "ImageWell1",
          .tab_index = 7,
          .bounds = {.left = 7, .top = 14, .width = 119, .height = 119},
          .locks = kTopLeft,
      }),
  });
  return record;
}

const std::string& BtnDefaultsRecord() {
  static const std::string record = ButtonRecord({
      .name = "BtnDefaults",
      .caption = "Defaults",
      .help_tag = "Click this button to reset everything to the original values ('factory reset')",
      .tab_index = 8,
      .left = 7,
      .locks = kBottomLeft,
  });
  return record;
}

const std::string& BtnCancelRecord() {
  static const std::string record = ButtonRecord({
      .name = "BtnCancel",
      .caption = "Cancel",
      .help_tag = "Click this button to leave your previous settings unchanged. Any modifications "
                  "you've made to the information will be ignored",
      .is_cancel = true,
      .tab_index = 9,
      .left = 464,
      .locks = kBottomRight,
  });
  return record;
}

const std::string& AboutHTMLViewerRecord() {
  static const std::string record = Encode({
      {"Renderer", 0},
      {"Enabled", true},
      {"AutoDeactivate", true},
      {"HelpTag", ""s},
      {"Visible", true},
      {"TabStop", true},
      TabOrderAndPlace({
          .name = "AboutHTMLViewer",
          .tab_index = 10,
          .bounds = {.left = 7, .top = 135, .width = 627, .height = 141},
          .locks = kAllEdges,
      }),
  });
  return record;
}

// Unlike the limit labels, the About label's record opens with its tab panel,
// and its tab index stands alone before its place.
const std::string& TxtAboutRecord() {
  static const LabelSetup about{
      .control = {.name = "TxtAbout",
                  .tab_index = 11,
                  .bounds = {.left = 138, .top = 27, .width = 314, .height = 95},
                  .locks = kTopLeftRight},
      .text = "",
      .multiline = true,
      .text_align = 0,
  };
  static const std::string record = Encode({
      {"TabPanelIndex", 0},
      LabelLook(about),
      {"TabIndex", about.control.tab_index},
      Place(about.control),
      {"TabStop", true},
  });
  return record;
}

}  // namespace ui
