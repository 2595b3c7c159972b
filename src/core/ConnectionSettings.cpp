/*
 * Turns the stored data-mode and transfer-mode texts into enums; any unrecognised text falls back
 * to the default.
 */
#include "core/ConnectionSettings.h"

namespace kovra {

DataMode DataModeFromText(std::string_view text) {
    return text == "ACTIVE" ? DataMode::kActive : DataMode::kPassive;
}

TransferMode TransferModeFromText(std::string_view text) {
    return text == "A" ? TransferMode::kAscii : TransferMode::kBinary;
}

}  // namespace kovra
