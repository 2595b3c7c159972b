#pragma once
// Random names and passwords for test accounts.

#include <cstddef>
#include <string>

namespace kovra::test {

// Letters and digits from the system's random source; starts with a letter so it is also a valid
// user name.
std::string RandomText(std::size_t length);

}  // namespace kovra::test
