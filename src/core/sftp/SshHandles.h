/*
 * Wraps libssh's session, SFTP, file, directory, attribute, key, string and hash handles in
 * std::unique_ptr, each with a deleter that calls the matching libssh release function. A handle
 * is then released when its owner goes out of scope or is reset, and never released twice through
 * its owner.
 */
#pragma once
// libssh's handles as owners: each is freed with its own function when it goes out of scope.

#include <libssh/libssh.h>
#include <libssh/sftp.h>

#include <memory>

namespace kovra::sftp {

struct SessionFree {
    void operator()(ssh_session s) const { ssh_free(s); }
};
struct SftpFree {
    void operator()(sftp_session s) const { sftp_free(s); }
};
struct FileClose {
    void operator()(sftp_file f) const { sftp_close(f); }
};
struct DirClose {
    void operator()(sftp_dir d) const { sftp_closedir(d); }
};
struct AttributesFree {
    void operator()(sftp_attributes a) const { sftp_attributes_free(a); }
};
struct KeyFree {
    void operator()(ssh_key k) const { ssh_key_free(k); }
};
struct CharFree {
    void operator()(char* c) const { ssh_string_free_char(c); }
};
// ssh_clean_pubkey_hash takes the address of a pointer so that it can null it after freeing. Here
// that is only the deleter's own copy, which is enough because unique_ptr forgets its pointer
// itself.
struct HashFree {
    void operator()(unsigned char* h) const { ssh_clean_pubkey_hash(&h); }
};

using SessionPtr = std::unique_ptr<ssh_session_struct, SessionFree>;
using SftpPtr = std::unique_ptr<sftp_session_struct, SftpFree>;
using FilePtr = std::unique_ptr<sftp_file_struct, FileClose>;
using DirPtr = std::unique_ptr<sftp_dir_struct, DirClose>;
using AttributesPtr = std::unique_ptr<sftp_attributes_struct, AttributesFree>;
using KeyPtr = std::unique_ptr<ssh_key_struct, KeyFree>;
using CharPtr = std::unique_ptr<char, CharFree>;
using HashPtr = std::unique_ptr<unsigned char, HashFree>;

}  // namespace kovra::sftp
