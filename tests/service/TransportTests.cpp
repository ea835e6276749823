#include "RawHttpServer.h"
#include "service/ZodiApi.h"

#include <gtest/gtest.h>

namespace valso::zodi::test
{
namespace
{
constexpr size_t limit = 262144;

/** A JSON object text of exactly the given number of bytes. */
std::string jsonOfSize (size_t bytes)
{
    return "{\"a\":\"" + std::string (bytes - 8, 'a') + "\"}";
}

std::vector<std::string> headerLines (const std::string& request)
{
    std::vector<std::string> lines;
    const auto head = request.substr (0, request.find ("\r\n\r\n"));
    size_t start = 0;

    while (start <= head.size())
    {
        const auto end = head.find ("\r\n", start);
        lines.push_back (head.substr (start, end == std::string::npos ? std::string::npos : end - start));

        if (end == std::string::npos)
            break;

        start = end + 2;
    }

    return lines;
}

/** The header lines whose name is name, ignoring case. */
std::vector<std::string> headersNamed (const std::string& request, const std::string& name)
{
    std::vector<std::string> found;
    const auto lines = headerLines (request);

    for (size_t i = 1; i < lines.size(); ++i)
        if (juce::String (lines[i]).upToFirstOccurrenceOf (":", false, false).equalsIgnoreCase (juce::String (name)))
            found.push_back (lines[i]);

    return found;
}

struct ResponseCase
{
    const char* name;
    std::string rawResponse;
    int expectedStatus;
    juce::String expectedError;
    bool keepsJson;
};

class TransportResponses : public testing::TestWithParam<ResponseCase>
{
};

TEST_P (TransportResponses, MapsTheAnswerToStatusJsonAndMessage)
{
    const auto& row = GetParam();
    RawHttpServer server ([&] (const std::string&)
                          {
                              return row.rawResponse;
                          });

    const auto response = ZodiApi (server.url() + "/v1").get ("/catalog");

    EXPECT_EQ (response.statusCode, row.expectedStatus);
    EXPECT_EQ (response.error, row.expectedError);
    EXPECT_EQ (response.succeeded(), row.expectedError.isEmpty());
    EXPECT_EQ (! response.json.isVoid(), row.keepsJson);
}

const juce::String invalid ("Valso Audio returned an invalid response.");
const juce::String oversized ("Valso Audio returned an oversized response.");
const juce::String incomplete ("Valso Audio could not complete the request.");

INSTANTIATE_TEST_SUITE_P (
    Table, TransportResponses,
    testing::Values (
        ResponseCase { "Object200", RawHttpServer::response (200, R"({"products":[]})"), 200, {}, true },
        ResponseCase { "ErrorObjectIn2xxIsSuccess", RawHttpServer::response (200, R"({"error":{"message":"Ignored."}})"), 200, {}, true },
        ResponseCase { "EmptyBody204", RawHttpServer::response (204, "", ""), 204, invalid, false },
        ResponseCase { "EmptyBody200", RawHttpServer::response (200, ""), 200, invalid, false },
        ResponseCase { "JsonNull", RawHttpServer::response (200, "null"), 200, invalid, false },
        ResponseCase { "NotJson", RawHttpServer::response (200, "{\"products\":"), 200, invalid, false },
        ResponseCase { "Html404", RawHttpServer::response (404, "<html><body>Not found</body></html>", "text/html"), 404, invalid, false },
        ResponseCase { "Envelope500", RawHttpServer::response (500, R"({"error":{"code":"x","message":"The service is resting."}})"), 500, "The service is resting.", true },
        ResponseCase { "ErrorIsString400", RawHttpServer::response (400, R"({"error":"broken"})"), 400, incomplete, true },
        ResponseCase { "EmptyMessage400", RawHttpServer::response (400, R"({"error":{"message":""}})"), 400, incomplete, true },
        ResponseCase { "NoEnvelope503", RawHttpServer::response (503, R"({"status":"down"})"), 503, incomplete, true },
        ResponseCase { "ExactlyTheLimitDeclared", RawHttpServer::response (200, jsonOfSize (limit)), 200, {}, true },
        ResponseCase { "ExactlyTheLimitChunked", RawHttpServer::chunkedResponse (200, jsonOfSize (limit)), 200, {}, true },
        ResponseCase { "OneByteOverDeclared", RawHttpServer::response (200, jsonOfSize (limit + 1)), 200, oversized, false },
        ResponseCase { "OneByteOverChunked", RawHttpServer::chunkedResponse (200, jsonOfSize (limit + 1)), 200, oversized, false },
        ResponseCase { "OversizedErrorPage", RawHttpServer::response (500, jsonOfSize (limit + 1)), 500, oversized, false },
        ResponseCase { "TooManyRedirects", RawHttpServer::response (302, "", "", "Location: /v1/catalog\r\n"), 302, incomplete, false }),
    [] (const testing::TestParamInfo<ResponseCase>& testInfo)
    {
        return std::string (testInfo.param.name);
    });

TEST (Transport, ErrorEnvelopeKeepsStatusAndBody)
{
    RawHttpServer server ([] (const std::string&)
                          {
                              return RawHttpServer::response (500, R"({"error":{"code":"x","message":"The service is resting."},"retry":3})");
                          });

    const auto response = ZodiApi (server.url() + "/v1").get ("/catalog");

    EXPECT_EQ (response.statusCode, 500);
    EXPECT_EQ (response.error, "The service is resting.");
    EXPECT_EQ ((int) response.json["retry"], 3);
}

TEST (Transport, NoServerListeningMeansNoConnection)
{
    const auto response = ZodiApi ("http://127.0.0.1:" + juce::String (RawHttpServer::unusedPort()) + "/v1").get ("/catalog");

    EXPECT_EQ (response.statusCode, 0);
    EXPECT_EQ (response.error, "Could not reach Valso Audio. Check your connection.");
    EXPECT_TRUE (response.json.isVoid());
}

TEST (Transport, ReadJsonResponseWithoutStream)
{
    EXPECT_EQ (ZodiApi::readJsonResponse (nullptr, 0).error, "Could not reach Valso Audio. Check your connection.");

    const auto withStatus = ZodiApi::readJsonResponse (nullptr, 502);
    EXPECT_EQ (withStatus.statusCode, 502);
    EXPECT_EQ (withStatus.error, "Valso Audio could not complete the request.");
}

TEST (Transport, BaseUrlLosesEveryTrailingSlash)
{
    RawHttpServer server ([] (const std::string&)
                          {
                              return RawHttpServer::response (200, "{}");
                          });
    const ZodiApi api (server.url() + "/v1///");

    EXPECT_EQ (api.getBaseUrl(), juce::String (server.url() + "/v1"));
    ASSERT_TRUE (api.get ("/catalog").succeeded());
    EXPECT_EQ (headerLines (server.requests().at (0)).at (0), "GET /v1/catalog HTTP/1.1");
}

TEST (Transport, GetSendsOnlyTheAcceptHeaderOfItsOwn)
{
    RawHttpServer server ([] (const std::string&)
                          {
                              return RawHttpServer::response (200, "{}");
                          });

    ASSERT_TRUE (ZodiApi (server.url() + "/v1").releaseHistory ("valso.quorla").succeeded());

    const auto request = server.requests().at (0);
    EXPECT_EQ (headerLines (request).at (0), "GET /v1/releases/valso.quorla HTTP/1.1");
    EXPECT_EQ (headersNamed (request, "Accept"), std::vector<std::string> { "Accept: application/json" });
    EXPECT_TRUE (headersNamed (request, "Authorization").empty());
    EXPECT_TRUE (headersNamed (request, "Content-Type").empty());
}

TEST (Transport, PostSendsJsonBodyAndItsTwoHeaders)
{
    RawHttpServer server ([] (const std::string&)
                          {
                              return RawHttpServer::response (200, R"({"token":"t","downloadPath":"/d"})");
                          });

    const auto response = ZodiApi (server.url() + "/v1").authoriseDownload ("macos-universal");
    ASSERT_TRUE (response.succeeded());

    const auto request = server.requests().at (0);
    EXPECT_EQ (headerLines (request).at (0), "POST /v1/downloads/authorise HTTP/1.1");
    EXPECT_EQ (headersNamed (request, "Content-Type"), std::vector<std::string> { "Content-Type: application/json" });
    EXPECT_EQ (headersNamed (request, "Accept"), std::vector<std::string> { "Accept: application/json" });
    EXPECT_TRUE (headersNamed (request, "Authorization").empty());

    const auto body = request.substr (request.find ("\r\n\r\n") + 4);
    const auto json = juce::JSON::parse (juce::String (body));
    ASSERT_TRUE (json.isObject());

    const auto& members = json.getDynamicObject()->getProperties();
    ASSERT_EQ (members.size(), 3);
    EXPECT_EQ (members.getName (0).toString(), "schema");
    EXPECT_EQ (members.getName (1).toString(), "product");
    EXPECT_EQ (members.getName (2).toString(), "platform");
    EXPECT_EQ ((int) json["schema"], 1);
    EXPECT_EQ (json["product"].toString(), "valso.quorla");
    EXPECT_EQ (json["platform"].toString(), "macos-universal");
}

} // namespace
} // namespace valso::zodi::test
