#include "CWebServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <vector>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

namespace MainBoard {
namespace {

std::string OpenSslError(const char* what)
{
    char text[256] = "";
    ERR_error_string_n(ERR_get_error(), text, sizeof text);
    return std::string(what) + ": " + text;
}

// A TLS context with a key and a self-signed certificate made now.
SSL_CTX* MakeContext(std::string& error)
{
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_EC_gen("P-256"), &EVP_PKEY_free);
    std::unique_ptr<X509, decltype(&X509_free)> cert(X509_new(), &X509_free);
    if (!key || !cert) {
        error = OpenSslError("no key or certificate");
        return nullptr;
    }
    X509_set_version(cert.get(), 2);
    std::unique_ptr<BIGNUM, decltype(&BN_free)> serial(BN_new(), &BN_free);
    if (!serial || BN_rand(serial.get(), 63, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) != 1 ||
        BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(cert.get())) == nullptr) {
        error = OpenSslError("no serial number");
        return nullptr;
    }
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 3600);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("mainboard-sim"), -1,
                               -1, 0);
    X509_set_issuer_name(cert.get(), name);
    if (X509_set_pubkey(cert.get(), key.get()) != 1 || X509_sign(cert.get(), key.get(), EVP_sha256()) == 0) {
        error = OpenSslError("certificate not signed");
        return nullptr;
    }
    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    if (context == nullptr || SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION) != 1 ||
        SSL_CTX_use_certificate(context, cert.get()) != 1 || SSL_CTX_use_PrivateKey(context, key.get()) != 1) {
        error = OpenSslError("no TLS context");
        SSL_CTX_free(context);
        return nullptr;
    }
    return context;
}

std::string Response(const std::string& status, const std::string& body, bool withBody)
{
    return "HTTP/1.1 " + status + "\r\nServer: mainboard-sim\r\nContent-Type: text/html; charset=utf-8\r\n" +
           "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" +
           (withBody ? body : std::string());
}

}  // namespace

CWebServer::~CWebServer() { Stop(); }

std::string CWebServer::Answer(const std::string& head, const std::string& page)
{
    const size_t end = head.find("\r\n\r\n");
    const size_t lineEnd = head.find("\r\n");
    const size_t sp1 = head.find(' ');
    const size_t sp2 = sp1 == std::string::npos ? sp1 : head.find(' ', sp1 + 1);
    if (end == std::string::npos || sp2 == std::string::npos || sp2 > lineEnd) return {};
    const std::string method = head.substr(0, sp1), target = head.substr(sp1 + 1, sp2 - sp1 - 1);
    if (method != "GET" && method != "HEAD")
        return Response("405 Method Not Allowed", "<html><body>405 Method Not Allowed</body></html>\n", true);
    if (target != "/" && target != "/index.html")
        return Response("404 Not Found", "<html><body>404 Not Found</body></html>\n", method == "GET");
    return Response("200 OK", page, method == "GET");
}

bool CWebServer::Start(const std::string& address, uint16_t port, std::string page, std::string& error)
{
    if (m_Listener >= 0) return true;
    m_Page = std::move(page);
    m_Context = MakeContext(error);
    if (m_Context == nullptr) return false;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    if (::inet_pton(AF_INET, address.c_str(), &local.sin_addr) != 1) {
        error = "no IPv4 address: " + address;
        Stop();
        return false;
    }
    m_Listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    ::setsockopt(m_Listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    socklen_t length = sizeof local;
    if (m_Listener < 0 || ::bind(m_Listener, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        ::listen(m_Listener, 8) != 0 || ::getsockname(m_Listener, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
        error = "cannot listen on " + address + ":" + std::to_string(port);
        Stop();
        return false;
    }
    m_Port = ntohs(local.sin_port);
    m_Stop = false;
    m_Acceptor = std::thread([this] { Accepting(); });
    return true;
}

void CWebServer::Stop()
{
    m_Stop = true;
    if (m_Acceptor.joinable()) m_Acceptor.join();
    for (SWorker& w : m_Workers) w.thread.join();
    m_Workers.clear();
    if (m_Listener >= 0) ::close(m_Listener);
    m_Listener = -1;
    SSL_CTX_free(m_Context);
    m_Context = nullptr;
}

void CWebServer::Accepting()
{
    while (!m_Stop) {
        pollfd p{m_Listener, POLLIN, 0};
        if (::poll(&p, 1, 200) <= 0) continue;
        const int fd = ::accept4(m_Listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        if (m_Active >= kMaxConnections) {
            ::close(fd);
            continue;
        }
        // Threads of connections served so far are joined first.
        std::erase_if(m_Workers, [](SWorker& w) {
            if (!*w.done) return false;
            w.thread.join();
            return true;
        });
        ++m_Active;
        auto done = std::make_shared<std::atomic<bool>>(false);
        m_Workers.push_back({std::thread([this, fd, done] {
                                 Serve(fd);
                                 --m_Active;
                                 *done = true;
                             }),
                             done});
    }
}

void CWebServer::Serve(int fd)
{
    timeval tv{kIdleMs / 1000, (kIdleMs % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    SSL* ssl = SSL_new(m_Context);
    if (ssl != nullptr && SSL_set_fd(ssl, fd) == 1 && SSL_accept(ssl) == 1) {
        // The request head, up to its empty line (at most 8 KiB).
        std::string head;
        char buffer[2048];
        while (head.find("\r\n\r\n") == std::string::npos && head.size() < 8192 && !m_Stop) {
            const int n = SSL_read(ssl, buffer, sizeof buffer);
            if (n <= 0) break;
            head.append(buffer, static_cast<size_t>(n));
        }
        const std::string answer = Answer(head, m_Page);
        if (!answer.empty()) {
            if (SSL_write(ssl, answer.data(), static_cast<int>(answer.size())) > 0) ++m_Served;
            SSL_shutdown(ssl);
        }
    }
    SSL_free(ssl);
    ::close(fd);
}

}  // namespace MainBoard
