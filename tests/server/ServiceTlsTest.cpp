// HTTPS with the deployment's own certificate, under a base path of its choosing.
#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <cstdio>

#include <httplib.h>

#include "ServiceProcess.h"

namespace servicetest {
namespace {

// A self-signed certificate for 127.0.0.1 and its key, written as PEM files.
bool MakeCertificate(const std::string& certPath, const std::string& keyPath) {
    EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
    X509* cert = X509_new();
    bool ok = key && cert;
    if (ok) {
        X509_set_version(cert, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
        X509_gmtime_adj(X509_getm_notBefore(cert), -60);
        X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
        X509_set_pubkey(cert, key);
        X509_NAME* name = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
        X509_set_issuer_name(cert, name);
        X509V3_CTX context;
        X509V3_set_ctx_nodb(&context);
        X509V3_set_ctx(&context, cert, cert, nullptr, nullptr, 0);
        X509_EXTENSION* san = X509V3_EXT_conf_nid(nullptr, &context, NID_subject_alt_name, "IP:127.0.0.1");
        ok = san && X509_add_ext(cert, san, -1) && X509_sign(cert, key, EVP_sha256());
        X509_EXTENSION_free(san);
    }
    FILE* certFile = ok ? std::fopen(certPath.c_str(), "w") : nullptr;
    FILE* keyFile = ok ? std::fopen(keyPath.c_str(), "w") : nullptr;
    ok = ok && certFile && keyFile && PEM_write_X509(certFile, cert) &&
         PEM_write_PrivateKey(keyFile, key, nullptr, nullptr, 0, nullptr, nullptr);
    if (certFile) std::fclose(certFile);
    if (keyFile) std::fclose(keyFile);
    X509_free(cert);
    EVP_PKEY_free(key);
    return ok;
}

TEST(Tls, TheEnvelopeTravelsOverHttpsUnderTheBasePath) {
    TempDir dir;
    std::string cert = (dir.path / "cert.pem").string(), key = (dir.path / "key.pem").string();
    ASSERT_TRUE(MakeCertificate(cert, key));
    ServiceProcess service(dir.path / "data");
    service.extraArgs = {"--tls-cert", cert, "--tls-key", key, "--base-path", "/navaz.v1/"};
    ASSERT_TRUE(service.Start());

    httplib::SSLClient client("127.0.0.1", service.Port());
    client.set_ca_cert_path(cert.c_str());
    client.enable_server_certificate_verification(true);
    Members members{{"type", "Register"},    {"nickname", "tls"},       {"avatar", ""},
                    {"deviceUniqueID", "d"}, {"apikey", service.Key()}, {"logintoken", "NONE"}};
    httplib::Params form{{"inputParams", AppClient::Base64(AppClient::TextForm(members))}};
    auto registered = client.Post("/navaz.v1/api.php", form);
    ASSERT_TRUE(registered) << httplib::to_string(registered.error());
    EXPECT_EQ(registered->status, 200);
    EXPECT_NE(registered->body.find("loginToken"), std::string::npos);

    auto outside = client.Post("/api.php", form);
    ASSERT_TRUE(outside);
    EXPECT_EQ(outside->status, 404) << "nothing is served outside the base path";
    for (const char* path : {"/navazXv1/api.php", "/navaz.v1/apiXphp"}) {
        auto near = client.Post(path, form);
        ASSERT_TRUE(near);
        EXPECT_EQ(near->status, 404) << path << ": a dot in a path is a dot";
    }

    httplib::Client plain("127.0.0.1", service.Port());
    plain.set_read_timeout(5, 0);
    auto clear = plain.Post("/navaz.v1/api.php", form);
    EXPECT_TRUE(!clear || clear->status != 200) << "no plain HTTP on an HTTPS port";
}

} // namespace
} // namespace servicetest
