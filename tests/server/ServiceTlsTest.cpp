// HTTPS with the deployment's own certificate, under a base path of its choosing.
#include <gtest/gtest.h>

#include <httplib.h>

#include "ServiceProcess.h"

namespace servicetest {
namespace {

// Starts the service with a newly made certificate and a base path, then registers a player
// through it over a verified HTTPS connection. The same form then goes to paths outside or nearly
// equal to the base path, and at last over plain HTTP to the same port, so those requests differ
// from the accepted one only in path or scheme.
TEST(Tls, TheEnvelopeTravelsOverHttpsUnderTheBasePath) {
    TempDir dir;
    std::string cert = (dir.path / "cert.pem").string(), key = (dir.path / "key.pem").string();
    ASSERT_TRUE(MakeCertificate(cert, key));
    ServiceProcess service(dir.path / "data");
    service.extraArgs = {"--tls-cert", cert, "--tls-key", key, "--base-path", "/navaz.v1/"};
    ASSERT_TRUE(service.Start());

    httplib::SSLClient client("127.0.0.1", service.Port());
    // The made certificate serves as the client's authority file too, since no installed root
    // vouches for it.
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
    // Each path swaps one dot for an X, which a base path or file name matched as a regular
    // expression would accept.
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
