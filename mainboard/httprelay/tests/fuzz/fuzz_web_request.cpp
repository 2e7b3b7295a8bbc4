// Request heads as a client sends them through the HTTPS tunnel to the
// board's web server: any bytes give an answer or none, never a crash; an
// answer is one of the three the server gives, with its length right.
#include "CWebServer.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string head(reinterpret_cast<const char*>(data), size);
    const std::string page = "<html><body>page</body></html>\n";
    const std::string answer = MainBoard::CWebServer::Answer(head, page);
    if (answer.empty()) return 0;
    if (answer.rfind("HTTP/1.1 200 OK\r\n", 0) != 0 && answer.rfind("HTTP/1.1 404 Not Found\r\n", 0) != 0 &&
        answer.rfind("HTTP/1.1 405 Method Not Allowed\r\n", 0) != 0)
        std::abort();
    const std::size_t body = answer.find("\r\n\r\n");
    if (body == std::string::npos || answer.size() - body - 4 > page.size() + 64) std::abort();
    return 0;
}
