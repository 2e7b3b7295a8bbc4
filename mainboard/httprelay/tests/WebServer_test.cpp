// The board's web server's answers to request heads.
#include "CWebServer.h"

#include <gtest/gtest.h>

#include <string>

using MainBoard::CWebServer;

TEST(WebServer, AnswersTheHeadsItServesAndRefusesTheOthers)
{
    const std::string page = "<html>page</html>\n";
    const struct {
        const char* head;
        const char* status;  // "" for no answer
        bool body;
    } cases[] = {
        {"GET / HTTP/1.1\r\nHost: a\r\n\r\n", "HTTP/1.1 200 OK", true},
        {"GET /index.html HTTP/1.0\r\n\r\n", "HTTP/1.1 200 OK", true},
        {"HEAD / HTTP/1.1\r\n\r\n", "HTTP/1.1 200 OK", false},
        {"GET /other HTTP/1.1\r\n\r\n", "HTTP/1.1 404 Not Found", true},
        {"HEAD /other HTTP/1.1\r\n\r\n", "HTTP/1.1 404 Not Found", false},
        {"POST / HTTP/1.1\r\n\r\n", "HTTP/1.1 405 Method Not Allowed", true},
        {"GET / HTTP/1.1\r\nHost: a\r\n", "", false},   // the head goes on
        {"GET /\r\nHost: a b\r\n\r\n", "", false},      // no version on the request line
        {"", "", false},
    };
    for (const auto& c : cases) {
        const std::string answer = CWebServer::Answer(c.head, page);
        const std::string status = std::string(c.status);
        if (status.empty()) {
            EXPECT_TRUE(answer.empty()) << c.head;
            continue;
        }
        EXPECT_EQ(answer.substr(0, status.size() + 2), status + "\r\n") << c.head;
        const size_t body = answer.find("\r\n\r\n");
        ASSERT_NE(body, std::string::npos) << c.head;
        const std::string rest = answer.substr(body + 4);
        EXPECT_EQ(rest.empty(), !c.body) << c.head;
        if (status == "HTTP/1.1 200 OK" && c.body) {
            EXPECT_EQ(rest, page);
        }
        // HEAD gives the length GET would send.
        std::string get = answer;
        if (!c.body) get = CWebServer::Answer("GET" + std::string(c.head).substr(4), page);
        const std::string length = "Content-Length: " + std::to_string(get.size() - get.find("\r\n\r\n") - 4) + "\r\n";
        EXPECT_NE(answer.find(length), std::string::npos) << c.head << answer;
    }
}
