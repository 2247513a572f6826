#include "net/http_client.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "fakes/file_bytes.hpp"
#include "fakes/http_server.hpp"
#include "fakes/scoped_variable.hpp"
#include "fakes/temp_dir.hpp"
#include "fakes/test_certificate.hpp"
#include "fakes/wine_check.hpp"

namespace vantorel {
namespace {

using namespace std::chrono_literals;
using testing::FakeHttpServer;
using testing::read_bytes;
using testing::ScopedVariable;
using testing::TempDir;
using testing::write_bytes;

HttpClient make_client(HttpClientOptions options = {}) {
    auto client = HttpClient::make(std::move(options));
    if (!client) throw std::runtime_error(client.error().message);
    return *client;
}

// Options with a few fields set, the rest at their defaults.
template <typename Set>
HttpClientOptions options_with(Set set) {
    HttpClientOptions options;
    set(options);
    return options;
}

// Short enough to keep the suite quick, long enough for a loaded machine to connect.
constexpr auto short_timeout = 1500ms;

class HttpClientTest : public ::testing::Test {
  protected:
    FakeHttpServer server;
};

TEST_F(HttpClientTest, PassesEveryStatusThroughWithItsBody) {
    server.routes().Get(R"(/status/(\d+))",
                        [](const httplib::Request& request, httplib::Response& response) {
                            response.status = std::stoi(request.matches[1]);
                            if (response.status != 204)
                                response.set_content("body of " + request.path, "text/plain");
                        });
    server.start();
    const auto client = make_client();
    for (const int status : {200, 201, 204, 400, 401, 404, 418, 500, 503}) {
        SCOPED_TRACE(status);
        const std::string path = "/status/" + std::to_string(status);
        const auto response = client.send(HttpRequest::get(server.url(path)));
        ASSERT_TRUE(response) << response.error().message;
        EXPECT_EQ(response->status, status);
        EXPECT_EQ(response->success(), status >= 200 && status < 300);
        ASSERT_TRUE(response->body);
        EXPECT_EQ(*response->body, status == 204 ? "" : "body of " + path);
    }
}

TEST_F(HttpClientTest, DeliversMethodHeadersJsonBodyAndBasicAuthToTheServer) {
    server.routes().Post("/token", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(R"({"access_token":"abc"})", "application/json");
    });
    server.start();
    const auto client = make_client();

    auto request = HttpRequest::post(server.url("/token"));
    request.header("trakt-api-version", "2")
        .json({{"code", "dev-1"}, {"client_id", "id"}})
        .basic("riot", "pa:ss");
    const auto response = client.send(request);
    ASSERT_TRUE(response) << response.error().message;
    EXPECT_EQ(response->json(), Result<nlohmann::json>(nlohmann::json{{"access_token", "abc"}}));
    EXPECT_EQ(response->header("content-type"), "application/json");

    const auto received = server.requests();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].method, "POST");
    EXPECT_EQ(received[0].header("Content-Type"), "application/json");
    EXPECT_EQ(received[0].header("trakt-api-version"), "2");
    EXPECT_EQ(received[0].header("Authorization"), "Basic cmlvdDpwYTpzcw==");
    EXPECT_EQ(nlohmann::json::parse(received[0].body),
              (nlohmann::json{{"code", "dev-1"}, {"client_id", "id"}}));
}

TEST_F(HttpClientTest, SendsABodyWithoutLabellingItAsAForm) {
    server.routes().Put("/chat", [](const httplib::Request&, httplib::Response&) {});
    server.start();
    auto request = HttpRequest::put(server.url("/chat"));
    request.body = std::string(4096, 'x');
    ASSERT_TRUE(make_client().send(request));
    const auto received = server.requests();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].method, "PUT");
    EXPECT_EQ(received[0].header("Content-Type"), std::nullopt);
    EXPECT_EQ(received[0].header("Expect"), std::nullopt);
    EXPECT_EQ(received[0].body, std::string(4096, 'x'));
}

TEST_F(HttpClientTest, SendsTheUserAgentOnlyWhenOneIsSet) {
    server.routes().Get("/", [](const httplib::Request&, httplib::Response&) {});
    server.start();
    struct Case {
        std::optional<std::string> user_agent;
    };
    for (const auto& c : {Case{std::nullopt}, Case{"Vantorel"}}) {
        SCOPED_TRACE(c.user_agent.value_or("(none)"));
        HttpClientOptions options;
        options.user_agent = c.user_agent;
        ASSERT_TRUE(make_client(options).send(HttpRequest::get(server.url("/"))));
        EXPECT_EQ(server.requests().back().header("User-Agent"), c.user_agent);
    }
}

TEST_F(HttpClientTest, RefusesRequestsItCannotSendSafely) {
    server.start();
    const std::string url = server.url("/x");
    struct Case {
        const char* name;
        HttpRequest request;
        std::string message;
    };
    const Case cases[] = {
        {"line break in a header value",
         HttpRequest::get(url).header("trakt-api-key", "id\r\nX-Evil: 1"),
         "builder error for url (" + url + ")"},
        {"bare line feed", HttpRequest::get(url).header("Authorization", "Bearer a\nb"),
         "builder error for url (" + url + ")"},
        {"delete byte", HttpRequest::get(url).header("A", "\x7f"),
         "builder error for url (" + url + ")"},
        {"blank in a header name", HttpRequest::get(url).header("Bad Name", "v"),
         "builder error for url (" + url + ")"},
        {"colon in a header name", HttpRequest::get(url).header("X:Y", "v"),
         "builder error for url (" + url + ")"},
        {"method with a blank",
         [&] {
             auto request = HttpRequest::get(url);
             request.method = "GET /other";
             return request;
         }(),
         "builder error for url (" + url + ")"},
        {"not a URL", HttpRequest::get("not a url"), "builder error"},
        {"local file", HttpRequest::get("file:///etc/hostname"),
         "builder error for url (file:///etc/hostname)"},
        {"other protocol", HttpRequest::get("ftp://127.0.0.1/x"),
         "builder error for url (ftp://127.0.0.1/x)"},
        {"port that is no number", HttpRequest::get("https://127.0.0.1:pw/x"), "builder error"},
    };
    const auto client = make_client();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto response = client.send(c.request);
        ASSERT_FALSE(response);
        EXPECT_EQ(response.error().message, c.message);
    }
    EXPECT_EQ(server.request_count(), 0u);
}

TEST_F(HttpClientTest, FollowsRedirects) {
    server.routes().Get("/old", [](const httplib::Request&, httplib::Response& response) {
        response.set_redirect("/new");
    });
    server.routes().Post("/form", [](const httplib::Request&, httplib::Response& response) {
        response.set_redirect("/new", 303);
    });
    server.routes().Get("/new", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("moved", "text/plain");
    });
    server.start();
    const auto client = make_client();
    for (auto request :
         {HttpRequest::get(server.url("/old")), HttpRequest::post(server.url("/form"))}) {
        SCOPED_TRACE(request.url);
        const auto response = client.send(request);
        ASSERT_TRUE(response) << response.error().message;
        EXPECT_EQ(response->status, 200);
        EXPECT_EQ(response->url, server.url("/new"));
        EXPECT_EQ(response->body, Result<std::string>("moved"));
    }
}

TEST_F(HttpClientTest, ReportsRedirectsItWillNotFollow) {
    server.routes().Get("/loop", [](const httplib::Request&, httplib::Response& response) {
        response.set_redirect("/loop");
    });
    server.routes().Get("/to-file", [](const httplib::Request&, httplib::Response& response) {
        response.set_redirect("file:///etc/hostname");
    });
    server.routes().Get("/to-ftp", [](const httplib::Request&, httplib::Response& response) {
        response.set_redirect("ftp://127.0.0.1/secret");
    });
    server.start();
    const auto client = make_client();
    for (const char* path : {"/loop", "/to-file", "/to-ftp"}) {
        SCOPED_TRACE(path);
        const auto response = client.send(HttpRequest::get(server.url(path)));
        ASSERT_FALSE(response) << "status " << response->status;
        EXPECT_EQ(response.error().message.rfind("error following redirect for url (", 0), 0u)
            << response.error().message;
    }
}

// A Location that names no other address (nothing, blanks, only a fragment) would send the
// request, body and all, to where it just went until the redirect bound: the 3xx is the answer.
TEST_F(HttpClientTest, ALocationThatLeadsNowhereEndsTheRequestWithItsThreeHundredStatus) {
    struct Case {
        const char* what;
        std::string location;
        int status;
    };
    const Case cases[] = {
        {"empty", "", 302},
        {"blank", "   ", 302},
        {"a tab", "\t", 301},
        {"only a fragment", "#top", 307},
        {"a fragment after blanks", "  #", 308},
    };
    server.routes().Post(R"(/nowhere/(\d+))",
                         [&](const httplib::Request& request, httplib::Response& response) {
                             const Case& c = cases[std::stoi(request.matches[1])];
                             response.status = c.status;
                             response.set_header("Location", c.location);
                             response.set_content("stay", "text/plain");
                         });
    server.start();
    const auto client = make_client();
    for (std::size_t index = 0; index < std::size(cases); ++index) {
        const Case& c = cases[index];
        SCOPED_TRACE(c.what);
        const std::string url = server.url("/nowhere/" + std::to_string(index));
        const std::size_t before = server.request_count();
        auto request = HttpRequest::post(url);
        request.json({{"code", "dev-1"}});
        const auto response = client.send(request);
        ASSERT_TRUE(response) << response.error().message;
        EXPECT_EQ(response->status, c.status);
        EXPECT_EQ(response->url, url);
        EXPECT_EQ(response->body, Result<std::string>("stay"));
        EXPECT_EQ(server.request_count() - before, 1u) << "the request was sent again";
        EXPECT_EQ(server.requests().back().body, R"({"code":"dev-1"})");
    }
}

TEST_F(HttpClientTest, ClientForALocalPeerStopsAtARedirect) {
    server.routes().Get("/old", [](const httplib::Request&, httplib::Response& response) {
        response.set_redirect("https://example.invalid/new");
        response.set_content(R"({"moved":true})", "application/json");
    });
    server.start();
    const auto client = make_client(options_with([](auto& o) { o.follow_redirects = false; }));
    const auto response = client.send(HttpRequest::get(server.url("/old")));
    ASSERT_TRUE(response) << response.error().message;
    EXPECT_EQ(response->status, 302);
    EXPECT_EQ(response->url, server.url("/old"));
    EXPECT_EQ(response->header("location"), "https://example.invalid/new");
    EXPECT_EQ(response->body, Result<std::string>(R"({"moved":true})"));
    EXPECT_EQ(server.request_count(), 1u);
}

TEST_F(HttpClientTest, ClientForALocalPeerIgnoresTheProxyOfTheEnvironment) {
    server.routes().Get("/where", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("direct", "text/plain");
    });
    server.start();
    FakeHttpServer proxy;
    proxy.routes().Get(".*", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("through the proxy", "text/plain");
    });
    proxy.start();
    const ScopedVariable http_proxy("http_proxy", proxy.base_url().c_str());
    const ScopedVariable no_proxy("no_proxy", nullptr);
    const ScopedVariable no_proxy_upper("NO_PROXY", nullptr);

    struct Case {
        const char* name;
        bool use_proxy;
        const char* answer;
    };
    const Case cases[] = {
        {"proxy variables apply by default", true, "through the proxy"},
        {"a local peer's client goes straight to it", false, "direct"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto client = make_client(options_with([&](auto& o) { o.use_proxy = c.use_proxy; }));
        const auto response = client.send(HttpRequest::get(server.url("/where")));
        ASSERT_TRUE(response) << response.error().message;
        EXPECT_EQ(response->body, Result<std::string>(c.answer));
    }
    EXPECT_EQ(proxy.request_count(), 1u);
}

TEST_F(HttpClientTest, HttpsOnlyClientSendsNothingOverPlainHttp) {
    server.start();
    const auto client = make_client(options_with([](auto& o) { o.https_only = true; }));
    const auto response = client.send(HttpRequest::get(server.url("/x")));
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error().message, "builder error for url (" + server.url("/x") + ")");
    EXPECT_EQ(server.request_count(), 0u);
}

TEST(HttpClient, NamesTheUrlWhenTheConnectionIsRefused) {
    std::string url;
    {
        FakeHttpServer gone;
        url = gone.url("/api/v10/applications/1234/rpc");
    }
    const auto response = make_client().send(HttpRequest::get(url));
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error().message, "error sending request for url (" + url + ")");
}

TEST(HttpClient, KeepsPasswordsInTheUrlOutOfErrors) {
    int port = 0;
    {
        FakeHttpServer gone;
        port = gone.port();
    }
    const std::string url = "http://riot:hunter2@127.0.0.1:" + std::to_string(port) + "/x";
    const auto response = make_client().send(HttpRequest::get(url));
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error().message.find("hunter2"), std::string::npos)
        << response.error().message;
}

TEST_F(HttpClientTest, TimeOutBeforeTheStatusIsASendingError) {
    server.routes().Get("/silent", [this](const httplib::Request&, httplib::Response&) {
        server.hold_until_stopped();
    });
    server.start();
    const auto client = make_client(options_with([](auto& o) { o.timeout = short_timeout; }));
    const auto response = client.send(HttpRequest::get(server.url("/silent")));
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error().message,
              "error sending request for url (" + server.url("/silent") + ")");
}

TEST_F(HttpClientTest, TimeOutInsideTheBodyKeepsTheStatus) {
    server.routes().Get("/stall", [this](const httplib::Request&, httplib::Response& response) {
        response.set_chunked_content_provider("application/json",
                                              [this](std::size_t offset, httplib::DataSink& sink) {
                                                  if (offset == 0) return sink.write("[1,2,", 5);
                                                  server.hold_until_stopped();
                                                  return false;
                                              });
    });
    server.start();
    // The status and the first bytes must come within the time-out, which a loaded machine
    // must not make them miss.
    const auto client = make_client(options_with([](auto& o) { o.timeout = 5s; }));
    const auto response = client.send(HttpRequest::get(server.url("/stall")));
    ASSERT_TRUE(response) << response.error().message;
    EXPECT_EQ(response->status, 200);
    ASSERT_FALSE(response->body);
    EXPECT_EQ(response->body.error().message, "request or response body error");
    EXPECT_EQ(response->json(), Result<nlohmann::json>(fail("request or response body error")));
}

TEST_F(HttpClientTest, RefusesBodiesAboveTheLimit) {
    server.routes().Get(
        R"(/bytes/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
            // Text bodies are compressed for a client that accepts it: the limit must hold for
            // what the body unpacks to, not for what travels.
            response.set_content(std::string(std::stoul(request.matches[1]), 'a'), "text/plain");
        });
    server.start();
    struct Case {
        std::size_t limit;
        std::size_t size;
        bool accepted;
    };
    const Case cases[] = {
        {1024, 1024, true},
        {1024, 1025, false},
        {1024 * 1024, 8 * 1024 * 1024, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + " bytes, limit " + std::to_string(c.limit));
        const auto client = make_client(options_with([&](auto& o) { o.max_body_bytes = c.limit; }));
        const auto response =
            client.send(HttpRequest::get(server.url("/bytes/" + std::to_string(c.size))));
        ASSERT_TRUE(response) << response.error().message;
        EXPECT_EQ(response->status, 200);
        if (c.accepted) {
            EXPECT_EQ(response->body, Result<std::string>(std::string(c.size, 'a')));
        } else {
            EXPECT_EQ(response->body, Result<std::string>(fail("request or response body error")));
        }
    }
}

// A download's progress: the final answer's start (not the redirect's) with its announced
// length, then pieces that add up to the body; an encoded body announces no length, because
// the pieces are counted decoded.
TEST_F(HttpClientTest, ReportsTheFinalBodysStartAndPiecesAsTheyArrive) {
    const std::string artifact(300 * 1024, 'z');
    server.routes().Get("/moved", [](const httplib::Request&, httplib::Response& response) {
        response.set_redirect("/artifact");
    });
    server.routes().Get("/artifact", [&](const httplib::Request&, httplib::Response& response) {
        response.set_content(artifact, "application/octet-stream");
    });
    server.routes().Get("/text", [&](const httplib::Request&, httplib::Response& response) {
        response.set_content(artifact, "text/plain");  // compressed for a client that accepts it
    });
    server.start();
    const auto client = make_client();
    const struct {
        const char* path;
        std::optional<std::uint64_t> length;
    } cases[] = {
        {"/moved", artifact.size()}, {"/artifact", artifact.size()}, {"/text", std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        std::vector<std::pair<int, std::optional<std::uint64_t>>> starts;
        std::vector<std::size_t> pieces;
        HttpRequest request = HttpRequest::get(server.url(c.path));
        request.on_body_start = [&](int status, std::optional<std::uint64_t> length) {
            EXPECT_TRUE(pieces.empty()) << "the start comes before every piece";
            starts.emplace_back(status, length);
        };
        request.on_body_bytes = [&](std::size_t bytes) { pieces.push_back(bytes); };
        const auto response = client.send(request);
        ASSERT_TRUE(response) << response.error().message;
        ASSERT_EQ(response->body, Result<std::string>(artifact));
        ASSERT_EQ(starts.size(), 1U);
        EXPECT_EQ(starts[0].first, 200);
        EXPECT_EQ(starts[0].second, c.length);
        std::size_t total = 0;
        for (auto piece : pieces) total += piece;
        EXPECT_EQ(total, artifact.size());
        EXPECT_GT(pieces.size(), 1U) << "pieces as they arrive, not the whole at the end";
    }
}

TEST_F(HttpClientTest, CutsALongBodyAtTheLimitWhenAskedInsteadOfFailing) {
    server.routes().Get(R"(/bytes/(\d+))",
                        [](const httplib::Request& request, httplib::Response& response) {
                            std::string body;
                            for (std::size_t i = 0; i < std::stoul(request.matches[1]); ++i) {
                                body += static_cast<char>('a' + i % 26);
                            }
                            response.set_content(body, "text/plain");
                        });
    server.start();
    const std::pair<std::size_t, std::size_t> cases[] = {{100, 100}, {100, 101}, {1000, 3'000'000}};
    for (const auto& [limit, size] : cases) {
        SCOPED_TRACE(std::to_string(size) + " bytes, limit " + std::to_string(limit));
        const auto client = make_client(options_with([&, limit = limit](auto& o) {
            o.max_body_bytes = limit;
            o.cut_long_body = true;
        }));
        const auto response =
            client.send(HttpRequest::get(server.url("/bytes/" + std::to_string(size))));
        ASSERT_TRUE(response) << response.error().message;
        EXPECT_EQ(response->status, 200);
        ASSERT_TRUE(response->body) << response->body.error().message;
        EXPECT_EQ(response->body->size(), std::min(limit, size));
        EXPECT_EQ(response->body->substr(0, 3), "abc");
    }
}

TEST_F(HttpClientTest, BodyThatIsNotJsonIsADecodingError) {
    server.routes().Get("/html", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("<html>not json</html>", "text/html");
    });
    server.start();
    const auto response = make_client().send(HttpRequest::get(server.url("/html")));
    ASSERT_TRUE(response);
    EXPECT_EQ(response->json(), Result<nlohmann::json>(fail("error decoding response body")));
}

TEST(ParseJsonBody, AcceptsJsonAndRefusesTheRest) {
    struct Case {
        const char* name;
        std::string text;
        bool parses;
    };
    const Case cases[] = {
        {"object", R"({"name":"Vantorel"})", true},
        {"bare string", R"("Lobby")", true},
        {"nesting the program can walk", std::string(200, '[') + std::string(200, ']'), true},
        {"brackets inside a string", "\"" + std::string(1000, '[') + "\"", true},
        {"empty", "", false},
        {"cut off", R"({"name":)", false},
        {"html", "<html></html>", false},
        {"trailing text", "{} x", false},
        {"invalid UTF-8 in a string", "\"\xC3\x28\"", false},
        {"nesting deep enough to exhaust a stack",
         std::string(100000, '[') + std::string(100000, ']'), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto value = parse_json_body(c.text);
        EXPECT_EQ(static_cast<bool>(value), c.parses);
        if (!c.parses) {
            EXPECT_EQ(value.error().message, "error decoding response body");
        }
    }
}

TEST(HttpClient, MakeRefusesUnusableOptions) {
    struct Case {
        const char* name;
        HttpClientOptions options;
    };
    const Case cases[] = {
        {"user agent with a line break",
         options_with([](auto& o) { o.user_agent = "Vantorel\r\nX-Evil: 1"; })},
        {"missing CA file", options_with([](auto& o) { o.extra_ca_file = "/nonexistent/ca.pem"; })},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto client = HttpClient::make(c.options);
        ASSERT_FALSE(client);
        EXPECT_EQ(client.error().message, "builder error");
    }
}

TEST(HttpsClient, TrustsOnlyWhatItShould) {
    FakeHttpServer server(FakeHttpServer::Scheme::https);
    server.routes().Get("/liveclientdata/gamestats",
                        [](const httplib::Request&, httplib::Response& response) {
                            response.set_content(R"({"gameTime":754.9})", "application/json");
                        });
    server.start();
    const std::string url = server.url("/liveclientdata/gamestats");
    const TempDir folder;
    const auto stranger = testing::make_test_certificate(folder.path());
    struct Case {
        const char* name;
        HttpClientOptions options;
        bool reaches;
        // Wine's Schannel checks no server certificate against the system's store: only
        // Windows itself (or Linux) shows this refusal.
        bool needs_the_systems_own_check = false;
    };
    const Case cases[] = {
        {"default settings refuse a self-signed certificate", {}, false, true},
        {"the test certificate trusted",
         options_with([&](auto& o) { o.extra_ca_file = server.ca_file(); }), true},
        {"another certificate trusted instead",
         options_with([&](auto& o) { o.extra_ca_file = stranger.certificate_file; }), false},
        {"any certificate accepted", options_with([](auto& o) { o.accept_any_certificate = true; }),
         true},
    };
    std::size_t reached = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needs_the_systems_own_check && testing::under_wine()) {
            std::cout << "[ SKIPPED  ] under Wine: " << c.name << " (only Windows shows it)\n";
            continue;
        }
        const auto response = make_client(c.options).send(HttpRequest::get(url));
        if (c.reaches) {
            ++reached;
            ASSERT_TRUE(response) << response.error().message;
            EXPECT_EQ(response->json(),
                      Result<nlohmann::json>(nlohmann::json{{"gameTime", 754.9}}));
        } else {
            ASSERT_FALSE(response);
            EXPECT_EQ(response.error().message, "error sending request for url (" + url + ")");
        }
    }
    EXPECT_EQ(server.request_count(), reached);
}

// curl reads the CA file's name as UTF-8 text; a path's native string (UTF-16 on Windows)
// would name no file at all, and a name in the system's code page would lose these letters.
TEST(HttpsClient, TrustsACaFileWhoseNameIsNotAscii) {
    FakeHttpServer server(FakeHttpServer::Scheme::https);
    server.routes().Get("/hello", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("hi", "text/plain");
    });
    server.start();
    const TempDir folder;
    const auto ca_file = folder.path() / std::filesystem::path(u8"сертификати ü 証明書") /
                         std::filesystem::path(u8"тест.pem");
    ASSERT_TRUE(write_bytes(ca_file, read_bytes(server.ca_file())));
    const auto client = make_client(options_with([&](auto& o) { o.extra_ca_file = ca_file; }));
    const auto response = client.send(HttpRequest::get(server.url("/hello")));
    ASSERT_TRUE(response) << response.error().message;
    EXPECT_EQ(response->body, Result<std::string>("hi"));
}

// A service that sends secrets (a bearer token, a client secret in the body) answers with a 307
// that keeps the method and the body (or another 3xx): to itself, to plain http, or to another
// host or port.
class RedirectedSecrets : public ::testing::Test {
  protected:
    RedirectedSecrets() {
        const auto send_to = [](std::string target) {
            return [target](const httplib::Request&, httplib::Response& response) {
                response.set_redirect(target, 307);
            };
        };
        service.routes().Post("/same-host", send_to("/landed"));
        service.routes().Post("/to-http", send_to(plain.url("/landed")));
        service.routes().Post("/to-other-host", send_to(other.other_host_url("/landed")));
        service.routes().Post("/to-other-port", send_to(other.url("/landed")));
        // The same with any status: /status/<status>/<plain-http|other-host|other-port|same-host>.
        service.routes().Post(R"(/status/(\d+)/(.+))", [this](const httplib::Request& request,
                                                              httplib::Response& response) {
            const std::string to = request.matches[2];
            const std::string target = to == "plain-http"   ? plain.url("/landed")
                                       : to == "other-host" ? other.other_host_url("/landed")
                                       : to == "other-port" ? other.url("/landed")
                                                            : "/landed";
            response.set_redirect(target, std::stoi(request.matches[1]));
        });
        for (FakeHttpServer* server : {&service, &plain, &other}) {
            server->routes().Post("/landed", [](const httplib::Request&, httplib::Response& r) {
                r.set_content(R"({"landed":true})", "application/json");
            });
            server->start();
        }
    }

    // A client as one that sends secrets makes it: redirects to https on its own host only.
    HttpClient guarded_client() const {
        return make_client(options_with([&](auto& o) {
            o.extra_ca_file = service.ca_file();
            o.redirect_to_https_only = true;
            o.redirect_within_host = true;
        }));
    }

    HttpRequest secret_request(const std::string& path) const {
        HttpRequest request = HttpRequest::post(service.url(path));
        request.header("Authorization", "Bearer token-of-the-user")
            .header("trakt-api-key", "client-id")
            .json({{"client_secret", "the-secret"}});
        return request;
    }

    FakeHttpServer service{FakeHttpServer::Scheme::https};
    FakeHttpServer plain;
    FakeHttpServer other{FakeHttpServer::Scheme::https};
};

TEST_F(RedirectedSecrets, AClientThatSendsSecretsFollowsOnlyToHttpsOnItsOwnHost) {
    const auto guarded = guarded_client();
    struct Case {
        const char* path;
        std::optional<std::string> error;  // none: the redirect is followed
    };
    const Case cases[] = {
        {"/same-host", std::nullopt},
        {"/to-http", "error following redirect for url (" + service.url("/to-http") + ")"},
        {"/to-other-host", "Redirected away from " + service.host()},
        {"/to-other-port", "Redirected away from " + service.host()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const auto response = guarded.send(secret_request(c.path));
        if (!c.error) {
            ASSERT_TRUE(response) << response.error().message;
            EXPECT_EQ(response->url, service.url("/landed"));
            EXPECT_EQ(response->json(), Result<nlohmann::json>(nlohmann::json{{"landed", true}}));
        } else {
            ASSERT_FALSE(response) << "status " << response->status;
            EXPECT_EQ(response.error().message, *c.error);
        }
    }
    EXPECT_EQ(plain.request_count(), 0u) << "nothing went out over plain http";
    EXPECT_EQ(other.request_count(), 0u) << "nothing reached another host";
    // The one redirect on its own host took the request on whole.
    std::vector<testing::RecordedRequest> landed;
    for (const auto& request : service.requests()) {
        if (request.path == "/landed") landed.push_back(request);
    }
    ASSERT_EQ(landed.size(), 1u);
    EXPECT_EQ(landed[0].method, "POST");
    EXPECT_EQ(landed[0].header("Authorization"), "Bearer token-of-the-user");
    EXPECT_EQ(landed[0].body, R"({"client_secret":"the-secret"})");
}

// libcurl follows the Location of any 3xx answer, not only of the five usual redirects: a
// guard that looked at those five alone let the others carry the secrets to plain http, to
// another host and to another port.
TEST_F(RedirectedSecrets, EveryThreeHundredStatusWithALocationIsARedirectTheGuardChecks) {
    const auto guarded = guarded_client();
    struct Target {
        const char* name;
        std::optional<std::string> error;  // none: the redirect is followed
    };
    const Target targets[] = {
        {"plain-http", "error following redirect for url ("},
        {"other-host", "Redirected away from " + service.host()},
        {"other-port", "Redirected away from " + service.host()},
        {"same-host", std::nullopt},
    };
    for (const int status : {300, 304, 305, 306, 399}) {
        for (const Target& target : targets) {
            const std::string path =
                "/status/" + std::to_string(status) + "/" + std::string(target.name);
            SCOPED_TRACE(path);
            const auto response = guarded.send(secret_request(path));
            if (!target.error) {
                ASSERT_TRUE(response) << response.error().message;
                EXPECT_EQ(response->url, service.url("/landed"));
                EXPECT_EQ(response->status, 200);
            } else {
                ASSERT_FALSE(response) << "status " << response->status;
                EXPECT_EQ(response.error().message.rfind(*target.error, 0), 0u)
                    << response.error().message;
            }
        }
    }
    EXPECT_EQ(plain.request_count(), 0u) << "nothing went out over plain http";
    EXPECT_EQ(other.request_count(), 0u) << "nothing reached another host or port";
}

TEST_F(RedirectedSecrets, AnUnguardedClientFollowsEverywhere) {
    // What the guard stops: without it the secrets travel on.
    const auto unguarded =
        make_client(options_with([&](auto& o) { o.extra_ca_file = service.ca_file(); }));
    for (const char* path : {"/to-http", "/to-other-host"}) {
        SCOPED_TRACE(path);
        const auto response = unguarded.send(secret_request(path));
        ASSERT_TRUE(response) << response.error().message;
        EXPECT_EQ(response->status, 200);
    }
    ASSERT_EQ(plain.request_count(), 1u);
    EXPECT_EQ(plain.requests()[0].body, R"({"client_secret":"the-secret"})");
    ASSERT_EQ(other.request_count(), 1u);
    EXPECT_EQ(other.requests()[0].header("trakt-api-key"), "client-id");
}

TEST_F(HttpClientTest, KeepsEveryHeaderOfTheFinalAnswerInItsOrder) {
    server.routes().Get("/moved", [](const httplib::Request&, httplib::Response& response) {
        response.set_header("X-Of-The-Redirect", "1");
        response.set_redirect("/final");
    });
    server.routes().Get("/final", [](const httplib::Request&, httplib::Response& response) {
        response.set_header("X-Repeated", "first");
        response.set_header("X-Spaced", "  inner  space  ");
        response.set_header("X-Repeated", "second");
        response.set_content("done", "text/plain");
    });
    server.start();
    const auto response = make_client().send(HttpRequest::get(server.url("/moved")));
    ASSERT_TRUE(response) << response.error().message;
    std::vector<std::string> repeated;
    for (const auto& header : response->headers) {
        EXPECT_NE(header.name, "X-Of-The-Redirect") << "a header of the redirect";
        if (header.name == "X-Repeated") repeated.push_back(header.value);
    }
    EXPECT_EQ(repeated, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(response->header("x-repeated"), "first");
    EXPECT_EQ(response->header("X-SPACED"), "inner  space");
    EXPECT_EQ(response->header("content-type"), "text/plain");
    EXPECT_EQ(response->header("location"), std::nullopt);
}

TEST_F(HttpClientTest, ARequestsOwnTimeOutBoundsItWithinTheClients) {
    server.routes().Get("/never", [this](const httplib::Request&, httplib::Response&) {
        server.hold_until_stopped();
    });
    server.start();
    struct Case {
        const char* name;
        std::optional<std::chrono::milliseconds> client;
        std::optional<std::chrono::milliseconds> request;
    };
    const Case cases[] = {
        {"the request's bound without the client's", std::nullopt, 200ms},
        {"the shorter request bound", 60s, 200ms},
        {"the shorter client bound", 200ms, 60s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto client = make_client(options_with([&](auto& o) { o.timeout = c.client; }));
        HttpRequest request = HttpRequest::get(server.url("/never"));
        request.timeout = c.request;
        const auto started = std::chrono::steady_clock::now();
        const auto response = client.send(request);
        ASSERT_FALSE(response);
        EXPECT_EQ(response.error().message.rfind("error sending request", 0), 0u);
        // Far below the longer bound even on a loaded machine.
        EXPECT_LT(std::chrono::steady_clock::now() - started, 30s);
    }
}

TEST(HttpsClient, OneClientServesConcurrentRequests) {
    FakeHttpServer server(FakeHttpServer::Scheme::https);
    server.routes().Get(R"(/echo/(\d+))",
                        [](const httplib::Request& request, httplib::Response& response) {
                            response.set_content(request.matches[1].str(), "text/plain");
                        });
    server.start();
    Runtime runtime(RuntimeOptions{2, 8, 10'000ms});
    const auto client = make_client(options_with([&](auto& o) {
        o.timeout = 30s;
        o.extra_ca_file = server.ca_file();
    }));
    std::vector<Task<HttpResponse>> tasks;
    for (int i = 0; i < 64; ++i) {
        tasks.push_back(
            client.send_async(runtime, HttpRequest::get(server.url("/echo/" + std::to_string(i)))));
    }
    for (int i = 0; i < 64; ++i) {
        const auto response = tasks[static_cast<std::size_t>(i)].wait();
        ASSERT_TRUE(response) << response.error().message;
        EXPECT_EQ(response->body, Result<std::string>(std::to_string(i)));
    }
}

}  // namespace
}  // namespace vantorel
