/*
 * Tests the corvel_osal HTTP session against a small server that runs inside the test process. The
 * fixture owns one server and one session for each case: a test sets a URL, adds headers, performs
 * a GET or POST, then compares the status and body the session reports with the request the server
 * recorded. The server works on its own thread and shares its request list under a mutex. Session
 * state carries over from one transfer to the next until a reset, and several tests rely on that.
 */
#include "corvel_osal.h"

#include <logcapture/LogCapture.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A small HTTP/1.1 server on 127.0.0.1 that answers one request per connection and records
// what it was sent. Paths: /hello, /world, /empty, /post (echoes the body after "posted:"),
// /size/N (N bytes), /status/404.
class TestHttpServer {
public:
    struct Request {
        std::string method;
        std::string path;
        std::map<std::string, std::string> headers; // names in lower case
        std::string body;
    };

    // The thread starts last, when the port is known and the members are all constructed. If any
    // socket call fails, the test is marked failed and no thread is started.
    TestHttpServer() {
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // The zeroed address leaves the port at 0, so the kernel picks a free one and getsockname
        // reads it back. Parallel test runs therefore do not collide.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
            listen(listener_, 8) != 0 || getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            ADD_FAILURE() << "cannot listen on 127.0.0.1: " << strerror(errno);
            return;
        }
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }

    // The thread is joined before the listener is closed, since serve still polls that descriptor.
    // An idle server notices stop_ within about 20 ms.
    ~TestHttpServer() {
        stop_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
        if (listener_ >= 0) {
            close(listener_);
        }
    }

    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

    // Hands out a copy, as the server thread may append at any moment.
    std::vector<Request> requests() {
        std::lock_guard<std::mutex> lock(mutex_);
        return requests_;
    }

private:
    // Handles connections one at a time, so requests_ holds them in the order they were accepted.
    void serve() {
        while (!stop_) {
            pollfd p{listener_, POLLIN, 0};
            // The short timeout exists so that stop_ is looked at again even when nobody connects.
            if (poll(&p, 1, 20) <= 0) {
                continue;
            }
            int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection >= 0) {
                handle(connection);
                close(connection);
            }
        }
    }

    // Appends whatever one read delivers, at most 4096 bytes. False means 5 s of silence, an error
    // or the end of the stream, and the caller gives up.
    static bool readMore(int fd, std::string* into) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 5000) <= 0) {
            return false;
        }
        char chunk[4096];
        ssize_t n = read(fd, chunk, sizeof(chunk));
        if (n <= 0) {
            return false;
        }
        into->append(chunk, static_cast<size_t>(n));
        return true;
    }

    void handle(int fd) {
        std::string data;
        size_t end;
        // The headers may arrive in pieces, so the whole text is searched again after each read. A
        // client that stops before the blank line gets no answer and leaves no record.
        while ((end = data.find("\r\n\r\n")) == std::string::npos) {
            if (!readMore(fd, &data)) {
                return;
            }
        }
        Request request;
        std::string head = data.substr(0, end);
        size_t lineEnd = head.find("\r\n");
        std::string requestLine = head.substr(0, lineEnd);
        size_t space = requestLine.find(' ');
        request.method = requestLine.substr(0, space);
        // For "GET /hello HTTP/1.1" the spaces are at 3 and 10, so the path is the 10 - 3 - 1 = 6
        // characters from 4.
        request.path = requestLine.substr(space + 1, requestLine.find(' ', space + 1) - space - 1);
        // lineEnd stays on the CRLF before the header to be parsed, and + 2 steps over it. The
        // last header has no CRLF after it in head, so next becomes npos and ends the loop.
        while (lineEnd != std::string::npos) {
            size_t next = head.find("\r\n", lineEnd + 2);
            std::string line = head.substr(lineEnd + 2, next == std::string::npos ? std::string::npos : next - lineEnd - 2);
            size_t colon = line.find(':');
            if (colon != std::string::npos) {
                std::string name = line.substr(0, colon);
                // Header names are case-insensitive in HTTP, so one spelling is stored for
                // lookups. The unsigned char parameter keeps negative values away from tolower,
                // which does not accept them.
                std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
                // "X-Device: watch" is stored as "x-device" with the value "watch". A repeated
                // name replaces the earlier value.
                request.headers[name] = line.substr(line.find_first_not_of(' ', colon + 1));
            }
            lineEnd = next;
        }
        // A request without the header, such as a plain GET, counts as having no body.
        size_t contentLength = request.headers.count("content-length") ? std::stoul(request.headers["content-length"]) : 0;
        // Part of the body may have come in with the headers, so it starts with the bytes after
        // the four-character separator; the loop below fetches the rest.
        request.body = data.substr(end + 4);
        while (request.body.size() < contentLength && readMore(fd, &request.body)) {
        }
        {
            // Recorded before the response goes out, so once the client's call has returned the
            // test is sure to find the request.
            std::lock_guard<std::mutex> lock(mutex_);
            requests_.push_back(request);
        }

        // A path matched by none of the branches, /empty among them, is answered with 200 and no
        // body.
        std::string status = "200 OK";
        std::string body;
        if (request.path == "/hello") {
            body = "hello";
        } else if (request.path == "/world") {
            body = "world";
        } else if (request.path == "/post") {
            body = "posted:" + request.body;
        } else if (request.path.rfind("/size/", 0) == 0) {
            body.assign(std::stoul(request.path.substr(6)), 'z');
        } else if (request.path == "/status/404") {
            status = "404 Not Found";
            body = "missing";
        }
        // The exact length tells the client where the body ends, and "Connection: close" announces
        // that serve closes the socket after this one answer.
        std::string response = "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size()) +
                               "\r\nConnection: close\r\n\r\n" + body;
        for (size_t sent = 0; sent < response.size();) {
            // send may take only part of a large body, so the loop goes on from what was accepted.
            // MSG_NOSIGNAL turns a client that has hung up, as in the over-limit transfers, into
            // an error return instead of a SIGPIPE that would end the process.
            ssize_t n = send(fd, response.data() + sent, response.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) {
                return;
            }
            sent += static_cast<size_t>(n);
        }
    }

    // -1 marks a listener that was never opened; the destructor then skips the close.
    int listener_ = -1;
    uint16_t port_ = 0;
    // Atomic because the test thread sets it while the server thread reads it.
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex mutex_;
    std::vector<Request> requests_;
};

// The server is a member, so it is already listening when SetUp runs and outlives the session that
// TearDown releases.
class CorvelOsalHttp : public ::testing::Test {
protected:
    void SetUp() override {
        // The loopback server must be reached directly whatever proxy the machine names.
        for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
            unsetenv(name);
        }
        ASSERT_EQ(CORVEL_OSAL_OK, corvelOsal_httpSessionCreate(&session_));
    }
    void TearDown() override {
        EXPECT_EQ(CORVEL_OSAL_OK, corvelOsal_httpSessionDestroy(session_));
        // Destroy releases what the session holds but not the session's own memory, so that is
        // freed separately and afterwards.
        corvelOsal_heapFree(session_);
    }

    std::string body() {
        // Starts as a non-null value, so "<null>" can appear only if the call itself stored a
        // null. That keeps an absent body apart from an empty string.
        char* text = reinterpret_cast<char*>(1);
        EXPECT_EQ(CORVEL_OSAL_OK, corvelOsal_httpResponseBodyGet(session_, &text));
        if (text == nullptr) {
            return "<null>";
        }
        std::string copy(text);
        // The text belongs to the caller, so it is copied first and then given back to the OSAL
        // heap.
        corvelOsal_heapFree(text);
        return copy;
    }

    TestHttpServer server_;
    corvelOsal_httpSession_t* session_ = nullptr;
};

} // namespace

TEST_F(CorvelOsalHttp, GetAndPostCarryTheExtraHeaders) {
    ASSERT_EQ(CORVEL_OSAL_OK, corvelOsal_httpUrlSet(session_, server_.url("/hello").c_str()));
    // A header is passed as one complete "name: value" line, and repeated calls add up.
    ASSERT_EQ(CORVEL_OSAL_OK, corvelOsal_httpHeaderAdd(session_, "x-tlw-access-token: token-1"));
    ASSERT_EQ(CORVEL_OSAL_OK, corvelOsal_httpHeaderAdd(session_, "X-Device: watch"));
    ASSERT_EQ(CORVEL_OSAL_OK, corvelOsal_httpGet(session_));
    EXPECT_EQ(200, corvelOsal_httpResponseCodeGet(session_));
    EXPECT_EQ("hello", body());

    // Clears the URL setting's companions from the first transfer, so the POST starts with no
    // extra headers and no buffered body.
    ASSERT_EQ(CORVEL_OSAL_OK, corvelOsal_httpSessionReset(session_));
    ASSERT_EQ(CORVEL_OSAL_OK, corvelOsal_httpUrlSet(session_, server_.url("/post").c_str()));
    ASSERT_EQ(CORVEL_OSAL_OK, corvelOsal_httpHeaderAdd(session_, "Content-Type: application/json"));
    ASSERT_EQ(CORVEL_OSAL_OK, corvelOsal_httpPost(session_, "{\"pair\":1}"));
    EXPECT_EQ(200, corvelOsal_httpResponseCodeGet(session_));
    EXPECT_EQ("posted:{\"pair\":1}", body());

    auto requests = server_.requests();
    ASSERT_EQ(2u, requests.size());
    EXPECT_EQ("GET", requests[0].method);
    EXPECT_EQ("/hello", requests[0].path);
    // The lookup uses lower case because the server stores names that way, whatever the client
    // sent.
    EXPECT_EQ("token-1", requests[0].headers["x-tlw-access-token"]);
    EXPECT_EQ("watch", requests[0].headers["x-device"]);
    EXPECT_EQ("POST", requests[1].method);
    EXPECT_EQ("{\"pair\":1}", requests[1].body);
    EXPECT_EQ("application/json", requests[1].headers["content-type"]);
    // The reset dropped the earlier headers.
    EXPECT_EQ(0u, requests[1].headers.count("x-tlw-access-token"));
}

TEST_F(CorvelOsalHttp, ResponsesAccumulateUntilReset) {
    ASSERT_EQ(CORVEL_OSAL_OK, corvelOsal_httpUrlSet(session_, server_.url("/hello").c_str()));
    ASSERT_EQ(CORVEL_OSAL_OK, corvelOsal_httpGet(session_));
    ASSERT_EQ(CORVEL_OSAL_OK, corvelOsal_httpUrlSet(session_, server_.url("/world").c_str()));
    ASSERT_EQ(CORVEL_OSAL_OK, corvelOsal_httpGet(session_));
    // The second GET appended to the first response, since only a reset empties the buffer.
    EXPECT_EQ("helloworld", body());

    ASSERT_EQ(CORVEL_OSAL_OK, corvelOsal_httpSessionReset(session_));
    EXPECT_EQ("<null>", body());
    ASSERT_EQ(CORVEL_OSAL_OK, corvelOsal_httpUrlSet(session_, server_.url("/empty").c_str()));
    ASSERT_EQ(CORVEL_OSAL_OK, corvelOsal_httpGet(session_));
    EXPECT_EQ(200, corvelOsal_httpResponseCodeGet(session_));
    // A successful transfer with an empty body also yields null, so callers must check the pointer
    // even after a 200.
    EXPECT_EQ("<null>", body());

    ASSERT_EQ(CORVEL_OSAL_OK, corvelOsal_httpUrlSet(session_, server_.url("/status/404").c_str()));
    // A 404 is still a completed transfer: the call returns OK, and the error shows only in the
    // response code.
    ASSERT_EQ(CORVEL_OSAL_OK, corvelOsal_httpGet(session_));
    EXPECT_EQ(404, corvelOsal_httpResponseCodeGet(session_));
    // No reset was needed before this one, as the empty response had added nothing to the buffer.
    EXPECT_EQ("missing", body());
}

// The buffered length is 16-bit: a body that would pass 65535 bytes fails the transfer rather
// than wrapping the length and handing back a fragment as if it were the response.
TEST_F(CorvelOsalHttp, BodyOverTheLimitFailsTheTransfer) {
    kiro::testing::LogCapture capture;
    ASSERT_EQ(CORVEL_OSAL_OK, corvelOsal_httpUrlSet(session_, server_.url("/size/65535").c_str()));
    ASSERT_EQ(CORVEL_OSAL_OK, corvelOsal_httpGet(session_));
    // Exactly 65535 bytes still fit.
    EXPECT_EQ(std::string(65535, 'z'), body());

    // Without a reset the limit applies to the sum: 65535 + 1 = 65536 is one too many, although
    // this response is tiny.
    ASSERT_EQ(CORVEL_OSAL_OK, corvelOsal_httpUrlSet(session_, server_.url("/size/1").c_str()));
    EXPECT_EQ(CORVEL_OSAL_ERR_GENERAL, corvelOsal_httpGet(session_));
    // The failed transfer left the bytes buffered earlier as they were.
    EXPECT_EQ(std::string(65535, 'z'), body());

    ASSERT_EQ(CORVEL_OSAL_OK, corvelOsal_httpSessionReset(session_));
    ASSERT_EQ(CORVEL_OSAL_OK, corvelOsal_httpUrlSet(session_, server_.url("/size/70000").c_str()));
    EXPECT_EQ(CORVEL_OSAL_ERR_GENERAL, corvelOsal_httpGet(session_));
    EXPECT_EQ(2u, capture.countContaining("corvel_core", "corvelOsal_httpGet(L")) << capture.dump();
    // 23 is curl's write error, reported when the receiving callback does not accept the data. It
    // is expected twice, for /size/1 on the full buffer and for /size/70000.
    EXPECT_EQ(2u, capture.countContaining("corvel_core", "): curl_easy_perform() failed. err = 23")) << capture.dump();
    EXPECT_GE(capture.countContaining("corvel_core", "response body is larger than max. max = 65535"), 2u);
    // A session whose transfer failed can still be reset.
    ASSERT_EQ(CORVEL_OSAL_OK, corvelOsal_httpSessionReset(session_));
}

TEST_F(CorvelOsalHttp, PostWithoutBodySendsAnEmptyOne) {
    ASSERT_EQ(CORVEL_OSAL_OK, corvelOsal_httpUrlSet(session_, server_.url("/post").c_str()));
    {
        // The string lives only in this block, so a session that kept just its pointer would read
        // freed memory in the next POST.
        std::string first = "first body";
        ASSERT_EQ(CORVEL_OSAL_OK, corvelOsal_httpPost(session_, first.c_str()));
    }
    // The earlier body is gone: the session must not send it (or read it) again.
    ASSERT_EQ(CORVEL_OSAL_OK, corvelOsal_httpPost(session_, nullptr));
    // Both answers are in the buffer: "posted:first body" and then "posted:" with nothing echoed.
    EXPECT_EQ("posted:first bodyposted:", body());
    auto requests = server_.requests();
    ASSERT_EQ(2u, requests.size());
    EXPECT_EQ("POST", requests[1].method);
    // The empty body is announced explicitly with length 0, rather than by leaving the header out.
    EXPECT_EQ("0", requests[1].headers["content-length"]);
    EXPECT_EQ("", requests[1].body);
}

TEST_F(CorvelOsalHttp, FailedTransferAndNullArguments) {
    kiro::testing::LogCapture capture;
    // A port nothing listens on: take one from the kernel and close it again.
    int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    // Port 0 in the zeroed address makes the kernel choose, and closing the socket then leaves
    // that number without a listener.
    ASSERT_EQ(0, bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof(address)));
    ASSERT_EQ(0, getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length));
    close(probe);
    std::string url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/";
    ASSERT_EQ(CORVEL_OSAL_OK, corvelOsal_httpUrlSet(session_, url.c_str()));
    EXPECT_EQ(CORVEL_OSAL_ERR_GENERAL, corvelOsal_httpPost(session_, "x"));
    EXPECT_EQ(1u, capture.countContaining("corvel_core", "corvelOsal_httpPost(L")) << capture.dump();
    // 7 is curl's code for a failed connection.
    EXPECT_EQ(1u, capture.countContaining("corvel_core", "): curl_easy_perform() failed. err = 7")) << capture.dump();
    // No response arrived, so there is no status to report and the code reads 0.
    EXPECT_EQ(0, corvelOsal_httpResponseCodeGet(session_));

    char* text = nullptr;
    EXPECT_EQ(CORVEL_OSAL_ERR_NULL_POINTER, corvelOsal_httpSessionCreate(nullptr));
    EXPECT_EQ(CORVEL_OSAL_ERR_NULL_POINTER, corvelOsal_httpSessionDestroy(nullptr));
    EXPECT_EQ(CORVEL_OSAL_ERR_NULL_POINTER, corvelOsal_httpSessionReset(nullptr));
    EXPECT_EQ(CORVEL_OSAL_ERR_NULL_POINTER, corvelOsal_httpUrlSet(nullptr, "http://127.0.0.1/"));
    EXPECT_EQ(CORVEL_OSAL_ERR_NULL_POINTER, corvelOsal_httpUrlSet(session_, nullptr));
    EXPECT_EQ(CORVEL_OSAL_ERR_NULL_POINTER, corvelOsal_httpHeaderAdd(nullptr, "a: b"));
    EXPECT_EQ(CORVEL_OSAL_ERR_NULL_POINTER, corvelOsal_httpHeaderAdd(session_, nullptr));
    EXPECT_EQ(CORVEL_OSAL_ERR_NULL_POINTER, corvelOsal_httpPost(nullptr, "x"));
    EXPECT_EQ(CORVEL_OSAL_ERR_NULL_POINTER, corvelOsal_httpGet(nullptr));
    // This getter returns the status itself and not an error code, so a null session also reads as
    // 0.
    EXPECT_EQ(0, corvelOsal_httpResponseCodeGet(nullptr));
    EXPECT_EQ(CORVEL_OSAL_ERR_NULL_POINTER, corvelOsal_httpResponseBodyGet(nullptr, &text));
    EXPECT_EQ(CORVEL_OSAL_ERR_NULL_POINTER, corvelOsal_httpResponseBodyGet(session_, nullptr));
}
