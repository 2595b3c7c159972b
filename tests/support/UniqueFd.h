#pragma once
// The test servers own their descriptors the way the engine does.

#include "platform/UniqueFd.h"

namespace kovra::test {

using UniqueFd = platform::UniqueFd;

}  // namespace kovra::test
