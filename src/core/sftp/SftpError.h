#pragma once
// What went wrong in an SFTP step, in the server's words when it gave any.

#include <libssh/sftp.h>

#include <string>

namespace kovra::sftp {

// The server's status text of the last refused request ("No such file"), else libssh's account of
// what broke.
std::string ErrorText(sftp_session sftp);

// A status code's name, for a status that came without words ("No such file").
const char* StatusName(int status);

}  // namespace kovra::sftp
