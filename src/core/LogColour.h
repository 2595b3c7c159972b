#pragma once
// The colour of a log line: commands and replies blue, failures red, the rest black.

namespace kovra {

enum class LogColour { kBlack, kBlue, kRed };

}  // namespace kovra
