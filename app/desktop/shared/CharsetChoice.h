#pragma once
// The "Character set" list of the Site Properties and Global Options dialogs: one entry per
// offered set, named as the settings files store it, "Auto" first.

#include "core/Charset.h"

class QComboBox;
class QWidget;

namespace kovra::desktop {

inline constexpr char kCharsetComboName[] = "charsetCombo";

// The list, with its object and accessible names, showing "Auto".
QComboBox* CharsetPickList(QWidget* parent);
// Shows the set in the list.
void ShowCharset(QComboBox& list, Charset charset);
// The set the list shows.
Charset ChosenCharset(const QComboBox& list);

}  // namespace kovra::desktop
