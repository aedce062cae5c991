#pragma once

#include <cstdint>
#include <string>

#include "framework/rect_control.h"

namespace fw {

// A one-line text entry field.
//
// `Mask` restricts what can be typed: each "#" admits one digit and every
// other character of the mask stands for itself, so "####" admits up to four
// digits. `LimitText` caps the length (0: no cap). Both judge only what the
// user types, pastes or drops, and refuse a paste that breaks them whole;
// text set by the program is shown and read back whole. `Alignment` 0 and 1
// align the text left, 2 centre it, 3 align it right. `TextFont` "System" is
// the desktop's own font.
class TextField : public RectControl {
 public:
  TextField();

  // The text shown in the field, as typed.
  std::string Text() const;
  void SetText(const std::string& text);
  // The unit of the text size. Kept only: the field always uses the
  // desktop's text size.
  int32_t TextUnit() const;
  void SetTextUnit(int32_t unit);

  // Declares the field's properties on top of RectControl's.
  const PropertyTable& DeclaredProperties() const override;

 private:
  void CreateNative() override;
  void ApplyText();
  void ApplyEntryRules();
  void ApplyLook();
};

}  // namespace fw
