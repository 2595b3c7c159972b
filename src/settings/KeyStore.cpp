/*
 * Keeps two RSA key pairs as PEM files in a per-user container folder and hands out the exchange
 * key. InitKeyStore creates the key-store folders, checks that they are private, opens or creates
 * the container, then makes sure each key file loads; a pair is generated only when its file is
 * absent. GetExchangeKey later reopens the container without creating it and loads the exchange
 * key. Key files are opened relative to the container's descriptor without following links, and
 * they are refused unless they are regular, owned by the effective user and closed to group and
 * others.
 */
#include "settings/KeyStore.h"

#include "platform/PrivateFolder.h"
#include "platform/UniqueFd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>
#include <vector>

namespace kovra {
namespace {

// A key file larger than 64 KiB is refused during the read, before OpenSSL parses it.
constexpr std::size_t kMaxKeyFileSize = 64 * 1024;
constexpr int kMinKeyBits = 512;  // room for the 11 bytes of padding and some text per block

std::string SystemText(int error) {
    return std::generic_category().message(error);
}

std::string Quoted(const std::filesystem::path& path) {
    return "'" + path.string() + "'";
}

using PkeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using BioPtr = std::unique_ptr<BIO, decltype(&BIO_free)>;

// Never asks for a passphrase (OpenSSL's default would prompt on the terminal).
int NoPassphrase(char*, int, int, void*) {
    // A passphrase length of 0 makes an encrypted key fail to load rather than block.
    return 0;
}

// A failure that leaves no stale entries in this thread's OpenSSL error queue.
std::string OpenSslFailure(const std::string& what) {
    ERR_clear_error();
    return what;
}

bool ValidContainerName(std::string_view name) {
    // Rejects the empty name, "." and "..", and any name holding a slash or a NUL. The
    // two-character view makes the NUL searchable, because a plain literal would end at it.
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

// Creates each missing folder of path, private to the user.
bool CreateFolders(const std::filesystem::path& path, std::string& problem) {
    std::filesystem::path partial;
    // Each prefix is built in turn; e.g. /a/b gives "/", "/a", "/a/b". Existing folders (EEXIST)
    // are passed over and keep their mode, and new ones get 0700 narrowed by the umask.
    for (const auto& part : path) {
        partial /= part;
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
            problem = partial.string() + ": " + SystemText(errno);
            return false;
        }
    }
    return true;
}

// The container folder must be a folder of this user that nobody else can change.
bool SafeFolder(int fd, const std::filesystem::path& path, std::string& problem) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        problem = path.string() + ": " + SystemText(errno);
        return false;
    }
    // fstat on the open descriptor checks the very folder that is used later, whatever the path
    // names afterwards; an empty problem text means it passed.
    problem = platform::PrivateFolderProblem(st, path);
    return problem.empty();
}

// Opens the container folder, creating it when asked and missing. creationFailed tells a container
// that could not be created apart from an existing one that cannot be used.
int OpenContainer(const std::filesystem::path& path, bool create, bool& creationFailed,
                  std::string& problem) {
    creationFailed = false;
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Only a missing container is created; EEXIST from mkdir means another process made it between
    // the two calls, so the second open still goes ahead.
    if (fd < 0 && errno == ENOENT && create) {
        if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
            creationFailed = true;
            problem = path.string() + ": " + SystemText(errno);
            return -1;
        }
        fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    if (fd < 0) {
        problem = path.string() + ": " + SystemText(errno);
        return -1;
    }
    // The check runs on the descriptor, so every later openat works inside the folder that passed
    // it.
    if (!SafeFolder(fd, path, problem)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

enum class KeyFileState { kLoaded, kMissing, kUnusable };

// Loads one key file of the container, after checking that only its owner can touch it.
KeyFileState LoadKeyFile(int folderFd, const std::filesystem::path& path, PkeyPtr& key,
                         std::string& problem) {
    const std::string name = path.filename().string();
    platform::UniqueFd fd(
        ::openat(folderFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (fd.Get() < 0) {
        if (errno == ENOENT) {
            return KeyFileState::kMissing;
        }
        problem = errno == ELOOP ? path.string() + " is a symbolic link"
                                 : path.string() + ": " + SystemText(errno);
        return KeyFileState::kUnusable;
    }
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0) {
        problem = path.string() + ": " + SystemText(errno);
        return KeyFileState::kUnusable;
    }
    if (!S_ISREG(st.st_mode)) {
        problem = path.string() + " is not a regular file";
        return KeyFileState::kUnusable;
    }
    if (st.st_uid != ::geteuid()) {
        problem = path.string() + " belongs to another user";
        return KeyFileState::kUnusable;
    }
    // 077 covers every group and other bit, so modes 0600 and 0400 pass while 0640 is refused.
    if ((st.st_mode & 077) != 0) {
        problem = path.string() + " can be read or written by other users (mode " +
                  platform::ModeText(st.st_mode) + "); make it private with: chmod 600 " +
                  Quoted(path);
        return KeyFileState::kUnusable;
    }
    std::string pem;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd.Get(), buffer, sizeof buffer);
        // A read interrupted by a signal is retried; a read of 0 bytes means end of file.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            problem = path.string() + ": " + SystemText(errno);
            return KeyFileState::kUnusable;
        }
        if (n == 0) {
            break;
        }
        pem.append(buffer, static_cast<std::size_t>(n));
        // The size is checked after each append, so at most one 4096-byte buffer beyond the limit
        // is held before the file is refused.
        if (pem.size() > kMaxKeyFileSize) {
            problem = path.string() + " is too large to be a key file";
            return KeyFileState::kUnusable;
        }
    }
    // The PEM text is parsed from memory, so OpenSSL works only on the bytes already checked here.
    BioPtr bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), &BIO_free);
    PkeyPtr loaded(
        bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, &NoPassphrase, nullptr) : nullptr,
        &EVP_PKEY_free);
    // A parse failure and a key of any other type are refused alike.
    if (!loaded || EVP_PKEY_is_a(loaded.get(), "RSA") != 1) {
        problem = OpenSslFailure(path.string() + " does not hold an RSA private key");
        return KeyFileState::kUnusable;
    }
    if (EVP_PKEY_get_bits(loaded.get()) < kMinKeyBits) {
        problem = path.string() + " holds a key that is too short";
        return KeyFileState::kUnusable;
    }
    key = std::move(loaded);
    return KeyFileState::kLoaded;
}

// Writes a new key pair to a temporary file and links it under its name. Linking never replaces
// a file, so when another process created the pair first, that pair wins and is used.
bool CreateKeyFile(const std::filesystem::path& path, std::string& problem) {
    // kKeyBits sets the size of the new pair; the PEM written next carries no cipher, so it loads
    // without a passphrase.
    PkeyPtr key(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<size_t>(kKeyBits)),
                &EVP_PKEY_free);
    BioPtr bio(BIO_new(BIO_s_mem()), &BIO_free);
    if (!key || !bio ||
        PEM_write_bio_PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) !=
            1) {
        problem = OpenSslFailure("the key pair could not be generated");
        return false;
    }
    char* data = nullptr;
    // data points into the BIO's own buffer, which stays valid while bio lives.
    const long size = BIO_get_mem_data(bio.get(), &data);

    // A hidden temporary file beside the target; e.g. a key file "k.pem" gives ".k.pem.XXXXXX",
    // and mkostemp replaces the Xs. Keeping it in the same folder lets link give it the final
    // name.
    std::string tempPath =
        (path.parent_path() / ("." + path.filename().string() + ".XXXXXX")).string();
    platform::UniqueFd fd(::mkostemp(tempPath.data(), O_CLOEXEC));
    if (fd.Get() < 0) {
        problem = path.parent_path().string() + ": " + SystemText(errno);
        return false;
    }
    bool ok = ::fchmod(fd.Get(), 0600) == 0;
    // Writing goes on until all size bytes are out: a short write moves forward, while a failed
    // write or a write of 0 bytes stops the loop with ok false.
    for (long written = 0; ok && written < size;) {
        const ssize_t n =
            ::write(fd.Get(), data + written, static_cast<std::size_t>(size - written));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        ok = n > 0;
        written += n > 0 ? n : 0;
    }
    // The data is synced before link, so the key name does not appear over content that a crash
    // could lose; the result of close counts as well.
    ok = ok && ::fsync(fd.Get()) == 0;
    ok = fd.CloseNow() == 0 && ok;
    if (ok && ::link(tempPath.c_str(), path.c_str()) != 0 && errno != EEXIST) {
        ok = false;
    }
    // errno is saved before unlink can change it. The temporary name is removed in every case,
    // because after link the key stays reachable under path.
    const int error = errno;
    ::unlink(tempPath.c_str());
    if (!ok) {
        problem = path.string() + ": " + SystemText(error);
        return false;
    }
    return true;
}

// Makes sure the container holds a usable key pair in the named file.
bool EnsureKeyPair(int folderFd, const std::filesystem::path& path, std::string& problem) {
    PkeyPtr key(nullptr, &EVP_PKEY_free);
    // A file that exists but fails any check is reported and is never replaced with a new pair.
    switch (LoadKeyFile(folderFd, path, key, problem)) {
        case KeyFileState::kLoaded:
            return true;
        case KeyFileState::kUnusable:
            return false;
        case KeyFileState::kMissing:
            break;
    }
    if (!CreateKeyFile(path, problem)) {
        return false;
    }
    ::fsync(folderFd);
    // Load what is there now: this pair, or the one another process linked first.
    switch (LoadKeyFile(folderFd, path, key, problem)) {
        case KeyFileState::kLoaded:
            return true;
        case KeyFileState::kMissing:
            // The name vanished between link and the reload.
            problem = path.string() + " disappeared after it was created";
            return false;
        case KeyFileState::kUnusable:
            return false;
    }
    // Not reached while every KeyFileState is handled above; it keeps a return on every path.
    return false;
}

}  // namespace

Result<KeyStore> InitKeyStore(const std::filesystem::path& keyStoreFolder,
                              std::string_view containerName) {
    // Checked before anything is created, so a bad name leaves the disk untouched.
    if (!ValidContainerName(containerName) || keyStoreFolder.empty()) {
        return {{}, Status::Error(kAcquireContextError, "invalid key store location")};
    }
    std::string problem;
    if (!CreateFolders(keyStoreFolder, problem)) {
        return {{}, Status::Error(kCreateContextError, problem)};
    }
    // Whoever can change this folder can swap the container for one of their own making.
    problem = platform::PrivateFolderProblem(keyStoreFolder);
    if (!problem.empty()) {
        return {{}, Status::Error(kAcquireContextError, problem)};
    }
    const std::filesystem::path container = keyStoreFolder / containerName;
    bool creationFailed = false;
    platform::UniqueFd folder(OpenContainer(container, true, creationFailed, problem));
    if (folder.Get() < 0) {
        // creationFailed chooses between the create error code and the acquire error code.
        return {
            {},
            Status::Error(creationFailed ? kCreateContextError : kAcquireContextError, problem)};
    }
    // Signature pair first, then exchange pair; if the first fails, the second is never looked at.
    if (!EnsureKeyPair(folder.Get(), container / kSignatureKeyFile, problem)) {
        return {{}, Status::Error(kCreateSignatureKeysError, problem)};
    }
    if (!EnsureKeyPair(folder.Get(), container / kExchangeKeyFile, problem)) {
        return {{}, Status::Error(kCreateExchangeKeysError, problem)};
    }
    // The store is built from the container path alone; GetExchangeKey reopens the folder and
    // checks it again on every call.
    return {KeyStore(container), {}};
}

Result<ExchangeKey> GetExchangeKey(const KeyStore& store) {
    if (!store) {
        return {{}, Status::Error(kAcquireExchangeKeyError, "no key store")};
    }
    std::string problem;
    bool creationFailed = false;
    platform::UniqueFd folder(
        OpenContainer(store.ContainerFolder(), false, creationFailed, problem));
    if (folder.Get() < 0) {
        return {{}, Status::Error(kAcquireExchangeKeyError, problem)};
    }
    const std::filesystem::path path = store.ContainerFolder() / kExchangeKeyFile;
    PkeyPtr key(nullptr, &EVP_PKEY_free);
    switch (LoadKeyFile(folder.Get(), path, key, problem)) {
        case KeyFileState::kLoaded:
            // Ownership moves from the unique_ptr to a shared_ptr with the same deleter, so the
            // key is freed when its last shared owner is gone.
            return {ExchangeKey(std::shared_ptr<EVP_PKEY>(key.release(), &EVP_PKEY_free)), {}};
        case KeyFileState::kMissing:
            // A missing file gets the system's text for ENOENT, as a failed open would.
            problem = path.string() + ": " + SystemText(ENOENT);
            break;
        case KeyFileState::kUnusable:
            break;
    }
    return {{}, Status::Error(kAcquireExchangeKeyError, problem)};
}

std::optional<std::filesystem::path> DefaultKeyStoreFolderFor(const char* xdgDataHome,
                                                              const char* home) {
    // The XDG rules: a relative XDG_DATA_HOME is invalid and is ignored.
    if (xdgDataHome != nullptr && xdgDataHome[0] == '/') {
        // For example, XDG_DATA_HOME=/x/data gives /x/data/kovra-ftp; an unset or relative value
        // falls through to the home folder.
        return std::filesystem::path(xdgDataHome) / "kovra-ftp";
    }
    if (home != nullptr && home[0] == '/') {
        // For example, home /h gives /h/.local/share/kovra-ftp; neither variable being absolute
        // gives no folder.
        return std::filesystem::path(home) / ".local" / "share" / "kovra-ftp";
    }
    return std::nullopt;
}

Result<std::filesystem::path> DefaultKeyStoreFolder() {
    // The home folder is passed as a C string, or as null when it is unknown, so both sources go
    // through the same absolute-path rules.
    const std::optional<std::filesystem::path> home = platform::UserHomeFolder();
    if (auto folder = DefaultKeyStoreFolderFor(std::getenv("XDG_DATA_HOME"),
                                               home ? home->c_str() : nullptr)) {
        return {*folder, {}};
    }
    return {{}, Status::Error(kAcquireContextError, "the home folder is unknown")};
}

}  // namespace kovra
