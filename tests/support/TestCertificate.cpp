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

void AddExtension(X509* certificate, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    std::unique_ptr<X509_EXTENSION, ExtensionFree> extension(
        X509V3_EXT_conf_nid(nullptr, &context, nid, value));
    Check(extension != nullptr, "an extension");
    Check(X509_add_ext(certificate, extension.get(), -1) == 1, "adding an extension");
}

}  // namespace

TestCertificate MakeSelfSignedCertificate(const std::filesystem::path& folder,
                                          const std::string& stem, const std::string& commonName) {
    std::unique_ptr<EVP_PKEY, KeyFree> key(EVP_RSA_gen(2048));
    Check(key != nullptr, "EVP_RSA_gen");
    platform::X509Ptr certificate(X509_new());
    Check(certificate != nullptr, "X509_new");
    X509_set_version(certificate.get(), 2);
    // A serial of its own per certificate: two certificates made in one test differ anyway.
    static long serial = 1;
    ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), serial++);
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -24L * 3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 30L * 24 * 3600);
    Check(X509_set_pubkey(certificate.get(), key.get()) == 1, "X509_set_pubkey");
    X509_NAME* name = X509_get_subject_name(certificate.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1,
                               0);
    X509_set_issuer_name(certificate.get(), name);
    AddExtension(certificate.get(), NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1");
    AddExtension(certificate.get(), NID_basic_constraints, "critical,CA:FALSE");
    Check(X509_sign(certificate.get(), key.get(), EVP_sha256()) > 0, "X509_sign");

    TestCertificate made;
    made.certificate = folder / (stem + ".crt");
    made.key = folder / (stem + ".key");
    std::unique_ptr<FILE, FileClose> certFile(std::fopen(made.certificate.c_str(), "w"));
    Check(certFile != nullptr, "opening the certificate file");
    Check(PEM_write_X509(certFile.get(), certificate.get()) == 1, "writing the certificate");
    std::unique_ptr<FILE, FileClose> keyFile(std::fopen(made.key.c_str(), "w"));
    Check(keyFile != nullptr, "opening the key file");
    Check(
        PEM_write_PrivateKey(keyFile.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1,
        "writing the key");
    made.sha256 = platform::CertificateFingerprint(certificate.get());
    return made;
}

}  // namespace kovra::test
