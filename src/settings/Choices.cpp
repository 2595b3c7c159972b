#include "settings/Choices.h"

namespace kovra {

std::string ConnectionTypeText(ConnectionChoice choice) {
    return choice == ConnectionChoice::kActive ? "ACTIVE" : "PASSIVE";
}

std::string TransferTypeText(TransferChoice choice) {
    return choice == TransferChoice::kAscii ? "A" : "I";
}

std::string AuthenticationTypeText(AuthenticationChoice choice) {
    return choice == AuthenticationChoice::kRegular ? "0" : "1";
}

}  // namespace kovra
