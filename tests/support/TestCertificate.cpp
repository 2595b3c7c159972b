/*
 * Makes RSA keys and X.509 certificates with OpenSSL and writes them as PEM files for the TLS
 * tests. Each maker starts from NewCertificate, which sets key, serial, validity and CN but leaves
 * issuer, extensions and signature to the caller. The caller adds extensions through AddExtension,
 * signs with SHA-256 and hands the result to Write, which stores <stem>.crt and <stem>.key and
 * takes the fingerprint. MakeIssuedCertificate reads the authority back from the files
 * MakeCertificateAuthority wrote, so those files must still exist. A failing OpenSSL step throws
 * std::runtime_error through Check.
 */
#include "TestCertificate.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

#include "platform/Tls.h"

namespace kovra::test {
namespace {

struct KeyFree {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct ExtensionFree {
    void operator()(X509_EXTENSION* p) const { X509_EXTENSION_free(p); }
};
struct FileClose {
    void operator()(FILE* f) const { std::fclose(f); }
};

void Check(bool ok, const char* what) {
    if (!ok) {
        throw std::runtime_error(std::string("test certificate: ") + what + " failed");
    }
}

using KeyPtr = std::unique_ptr<EVP_PKEY, KeyFree>;

// The context names issuer and subject so that values such as "hash" and "keyid:always" can be
// derived from them. With no config database (nodb), each value must be complete in itself. The
// extension is appended at the end of the list (-1).
void AddExtension(X509* certificate, X509* issuer, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    std::unique_ptr<X509_EXTENSION, ExtensionFree> extension(
        X509V3_EXT_conf_nid(nullptr, &context, nid, value));
    Check(extension != nullptr, "an extension");
    Check(X509_add_ext(certificate, extension.get(), -1) == 1, "adding an extension");
}

// A certificate for key with this subject CN, valid from a day ago for 30 days, not signed yet.
platform::X509Ptr NewCertificate(EVP_PKEY* key, const std::string& commonName) {
    platform::X509Ptr certificate(X509_new());
    Check(certificate != nullptr, "X509_new");
    // Version field 2 means X.509 v3, which the extensions need.
    X509_set_version(certificate.get(), 2);
    // A serial of its own per certificate: two certificates made in one test differ anyway.
    static long serial = 1;
    ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), serial++);
    // Validity is relative to now: 24 × 3600 s back and 30 × 24 × 3600 = 2,592,000 s ahead.
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -24L * 3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 30L * 24 * 3600);
    Check(X509_set_pubkey(certificate.get(), key) == 1, "X509_set_pubkey");
    X509_NAME* name = X509_get_subject_name(certificate.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1,
                               0);
    return certificate;
}

TestCertificate Write(const std::filesystem::path& folder, const std::string& stem,
                      X509* certificate, EVP_PKEY* key) {
    TestCertificate made;
    made.certificate = folder / (stem + ".crt");
    made.key = folder / (stem + ".key");
    // Each FILE is closed when its pointer leaves scope at return, which flushes what PEM_write
    // wrote.
    std::unique_ptr<FILE, FileClose> certFile(std::fopen(made.certificate.c_str(), "w"));
    Check(certFile != nullptr, "opening the certificate file");
    Check(PEM_write_X509(certFile.get(), certificate) == 1, "writing the certificate");
    std::unique_ptr<FILE, FileClose> keyFile(std::fopen(made.key.c_str(), "w"));
    Check(keyFile != nullptr, "opening the key file");
    Check(PEM_write_PrivateKey(keyFile.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1,
          "writing the key");
    // The fingerprint is taken from the in-memory certificate, in the engine's own format.
    made.sha256 = platform::CertificateFingerprint(certificate);
    return made;
}

template <typename T, typename Reader>
T ReadPem(const std::filesystem::path& path, Reader read) {
    std::unique_ptr<FILE, FileClose> file(std::fopen(path.c_str(), "r"));
    Check(file != nullptr, "opening a PEM file");
    // The reader gets no output pointer, callback or password argument, so only unencrypted PEM,
    // as Write produces it, can be read.
    T object(read(file.get(), nullptr, nullptr, nullptr));
    Check(object != nullptr, "reading a PEM file");
    return object;
}

}  // namespace

TestCertificate MakeSelfSignedCertificate(const std::filesystem::path& folder,
                                          const std::string& stem, const std::string& commonName) {
    KeyPtr key(EVP_RSA_gen(2048));
    Check(key != nullptr, "EVP_RSA_gen");
    platform::X509Ptr certificate = NewCertificate(key.get(), commonName);
    // Self-signed: the issuer name equals the subject name, and the certificate is also its own
    // issuer in the extension context.
    X509_set_issuer_name(certificate.get(), X509_get_subject_name(certificate.get()));
    AddExtension(certificate.get(), certificate.get(), NID_subject_alt_name,
                 "DNS:localhost,IP:127.0.0.1");
    AddExtension(certificate.get(), certificate.get(), NID_basic_constraints, "critical,CA:FALSE");
    // Signing comes after every extension because the signature covers them.
    Check(X509_sign(certificate.get(), key.get(), EVP_sha256()) > 0, "X509_sign");
    return Write(folder, stem, certificate.get(), key.get());
}

TestCertificate MakeCertificateAuthority(const std::filesystem::path& folder,
                                         const std::string& stem) {
    KeyPtr key(EVP_RSA_gen(2048));
    Check(key != nullptr, "EVP_RSA_gen");
    platform::X509Ptr certificate = NewCertificate(key.get(), "Kovra Test CA");
    X509_set_issuer_name(certificate.get(), X509_get_subject_name(certificate.get()));
    AddExtension(certificate.get(), certificate.get(), NID_basic_constraints, "critical,CA:TRUE");
    AddExtension(certificate.get(), certificate.get(), NID_key_usage,
                 "critical,keyCertSign,cRLSign");
    // An issued certificate's "keyid:always" authority key identifier is taken from this subject
    // key identifier.
    AddExtension(certificate.get(), certificate.get(), NID_subject_key_identifier, "hash");
    Check(X509_sign(certificate.get(), key.get(), EVP_sha256()) > 0, "X509_sign");
    return Write(folder, stem, certificate.get(), key.get());
}

TestCertificate MakeIssuedCertificate(const TestCertificate& authority,
                                      const std::filesystem::path& folder, const std::string& stem,
                                      const std::string& subjectAltName) {
    // The authority's certificate and key are read back from its PEM files, not passed in memory.
    auto caCertificate = ReadPem<platform::X509Ptr>(authority.certificate, PEM_read_X509);
    auto caKey = ReadPem<KeyPtr>(authority.key, PEM_read_PrivateKey);
    KeyPtr key(EVP_RSA_gen(2048));
    Check(key != nullptr, "EVP_RSA_gen");
    const std::string first = subjectAltName.substr(0, subjectAltName.find(','));
    const std::string commonName = first.substr(first.find(':') + 1);
    platform::X509Ptr certificate = NewCertificate(key.get(), commonName);
    // The issuer name and extension context come from the authority and the signature uses the
    // authority's key. The certificate itself carries the new key, and Write stores that new key,
    // not the authority's.
    X509_set_issuer_name(certificate.get(), X509_get_subject_name(caCertificate.get()));
    AddExtension(certificate.get(), caCertificate.get(), NID_subject_alt_name,
                 subjectAltName.c_str());
    AddExtension(certificate.get(), caCertificate.get(), NID_basic_constraints,
                 "critical,CA:FALSE");
    AddExtension(certificate.get(), caCertificate.get(), NID_ext_key_usage, "serverAuth");
    AddExtension(certificate.get(), caCertificate.get(), NID_authority_key_identifier,
                 "keyid:always");
    Check(X509_sign(certificate.get(), caKey.get(), EVP_sha256()) > 0, "X509_sign");
    return Write(folder, stem, certificate.get(), key.get());
}

}  // namespace kovra::test
