/*
 * Turns libssh's error state for an SFTP session into text for a person, preferring libssh's
 * message and falling back to a name for the numeric status.
 */
#include "core/sftp/SftpError.h"

#include <string_view>

namespace kovra::sftp {

// Both connection codes share one text, and every code not listed, SSH_FX_OK included, gives
// "Failure".
const char* StatusName(int status) {
    switch (status) {
        case SSH_FX_EOF:
            return "End of file";
        case SSH_FX_NO_SUCH_FILE:
            return "No such file";
        case SSH_FX_PERMISSION_DENIED:
            return "Permission denied";
        case SSH_FX_BAD_MESSAGE:
            return "Bad message";
        case SSH_FX_NO_CONNECTION:
        case SSH_FX_CONNECTION_LOST:
            return "Connection lost";
        case SSH_FX_OP_UNSUPPORTED:
            return "Operation unsupported";
        case SSH_FX_FILE_ALREADY_EXISTS:
            return "File already exists";
        default:
            return "Failure";
    }
}

std::string ErrorText(sftp_session sftp) {
    // The leading "SFTP server: " is cut, so "SFTP server: No such file" becomes "No such file".
    std::string_view said = ssh_get_error(sftp->session);
    constexpr std::string_view kPrefix = "SFTP server: ";
    if (said.starts_with(kPrefix)) {
        said.remove_prefix(kPrefix.size());
    }
    const int status = sftp_get_error(sftp);
    // A status name is used only when there was no message; with neither, the result is "Unknown
    // error".
    if (said.empty() && status != SSH_FX_OK) {
        return StatusName(status);
    }
    return said.empty() ? std::string("Unknown error") : std::string(said);
}

}  // namespace kovra::sftp
