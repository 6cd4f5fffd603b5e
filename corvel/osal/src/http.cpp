// HTTP client sessions over libcurl's easy interface. Request headers may carry access tokens,
// so nothing here logs a header or a body.

#include "corvel_osal.h"
#include "osal_log.h"

#include <curl/curl.h>

#include <cstring>
#include <mutex>

// Runs HTTP requests on a session that joins a libcurl handle, the request's header list and the
// response body collected so far. A caller creates a session, sets the URL and headers, performs a
// GET or POST, then reads the status code and a copy of the body. During the transfer libcurl
// hands chunks to the write callback, which grows the body in the session. The body and headers
// stay until a reset or destroy empties them, so a reset belongs between unrelated requests.
struct corvelOsal_httpSession {
    CURL* curl;
    struct curl_slist* headers;
    struct {
        uint16_t length;
        uint8_t* data;
    } body;
};

namespace {

#define HTTP_LOGE(format, ...) \
    CORVEL_OSAL_LOG_TAGGED(CORVEL_OSAL_HTTP_TAG, CORVEL_OSAL_LOG_ERROR, format, ##__VA_ARGS__)

// curl_global_init is not thread-safe, and curl_easy_init would otherwise run it implicitly on
// whichever thread makes the first session.
void globalInit() {
    static std::once_flag once;
    // Threads that arrive during the first initialisation wait here until it has finished.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Appends one chunk of the response. The length is 16-bit: a body that would pass 65535 bytes
// aborts the transfer (a short return makes libcurl fail it) instead of wrapping the length.
size_t writeBody(char* chunk, size_t size, size_t count, void* userdata) {
    // The pointer is the one setDefaults() registers: the body member, not the whole session.
    auto* body = static_cast<decltype(corvelOsal_httpSession::body)*>(userdata);
    // For an empty chunk 0 is also the full length, so libcurl does not take this for a failure.
    if (size == 0 || count == 0) {
        return 0;
    }
    // Keeps the product below from wrapping to a small length that would pass the size check.
    if (count > SIZE_MAX / size) {
        return 0;
    }
    const size_t length = size * count;
    if (body == nullptr || (body->length != 0 && body->data == nullptr)) {
        return 0;
    }
    // Compares with the room left rather than with a sum. With a maximum of 65535 and 65000 bytes
    // held, a chunk of 535 fits and one of 536 is refused.
    if (length > CORVEL_OSAL_HTTP_MAX_BODY - body->length) {
        HTTP_LOGE("response body is larger than max. max = %u, body_size = %zu",
                  CORVEL_OSAL_HTTP_MAX_BODY, body->length + length);
        return 0;
    }
    const size_t total = body->length + length;
    // The old buffer stays in place until the new one exists, so a failed allocation leaves the
    // session's body intact.
    auto* grown = static_cast<uint8_t*>(corvelOsal_heapMalloc(total));
    if (grown == nullptr) {
        return 0;
    }
    memset(grown, 0, total);
    if (body->length != 0) {
        memcpy(grown, body->data, body->length);
    }
    corvelOsal_heapFree(body->data);
    memcpy(grown + body->length, chunk, length);
    body->data = grown;
    body->length = static_cast<uint16_t>(total);
    return length;
}

// libcurl uses the header list without copying it, so callers first clean up or reset the handle
// that may still point to it.
void freeBuffers(corvelOsal_httpSession_t* session) {
    curl_slist_free_all(session->headers);
    session->headers = nullptr;
    corvelOsal_heapFree(session->body.data);
    session->body.data = nullptr;
    session->body.length = 0;
}

// Needed after creation and again after each reset, because curl_easy_reset() clears these options
// as well.
void setDefaults(corvelOsal_httpSession_t* session) {
    // Sessions run on the core's threads: libcurl must not raise signals for its time-outs.
    curl_easy_setopt(session->curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(session->curl, CURLOPT_WRITEFUNCTION, writeBody);
    curl_easy_setopt(session->curl, CURLOPT_WRITEDATA, &session->body);
}

// Success means the transfer completed, not that the server agreed: a 404 answer also returns OK,
// and its code is read separately. The caller's name is passed in so that the log shows the public
// function.
corvelOsal_status_t perform(corvelOsal_httpSession_t* session, const char* caller) {
    CURLcode result = curl_easy_perform(session->curl);
    if (result != CURLE_OK) {
        corvelOsal_log(CORVEL_OSAL_HTTP_TAG, CORVEL_OSAL_LOG_ERROR,
                       "%s(L%d): curl_easy_perform() failed. err = %u", caller, __LINE__,
                       static_cast<unsigned>(result));
        return CORVEL_OSAL_ERR_GENERAL;
    }
    return CORVEL_OSAL_OK;
}

} // namespace

extern "C" {

corvelOsal_status_t corvelOsal_httpSessionCreate(corvelOsal_httpSession_t** session_pointer) {
    if (session_pointer == nullptr) {
        return CORVEL_OSAL_ERR_NULL_POINTER;
    }
    auto* session = static_cast<corvelOsal_httpSession_t*>(corvelOsal_heapMalloc(sizeof(corvelOsal_httpSession_t)));
    if (session == nullptr) {
        return CORVEL_OSAL_ERR_NO_MEMORY;
    }
    // Gives a null header list and a zero body length, the empty state that appending and freeing
    // start from.
    memset(session, 0, sizeof(*session));
    globalInit();
    session->curl = curl_easy_init();
    if (session->curl == nullptr) {
        corvelOsal_heapFree(session);
        return CORVEL_OSAL_ERR_GENERAL;
    }
    setDefaults(session);
    *session_pointer = session;
    return CORVEL_OSAL_OK;
}

corvelOsal_status_t corvelOsal_httpSessionDestroy(corvelOsal_httpSession_t* session) {
    if (session == nullptr) {
        return CORVEL_OSAL_ERR_NULL_POINTER;
    }
    // The handle goes first, while the header list it may refer to still exists.
    curl_easy_cleanup(session->curl);
    session->curl = nullptr;
    freeBuffers(session);
    return CORVEL_OSAL_OK;
}

corvelOsal_status_t corvelOsal_httpSessionReset(corvelOsal_httpSession_t* session) {
    if (session == nullptr) {
        return CORVEL_OSAL_ERR_NULL_POINTER;
    }
    // Drops the options, including the header pointer, but keeps open connections for reuse.
    curl_easy_reset(session->curl);
    freeBuffers(session);
    setDefaults(session);
    return CORVEL_OSAL_OK;
}

corvelOsal_status_t corvelOsal_httpUrlSet(corvelOsal_httpSession_t* session, const char* url) {
    if (session == nullptr || url == nullptr) {
        return CORVEL_OSAL_ERR_NULL_POINTER;
    }
    // libcurl copies the string, so the caller may release it after this call.
    curl_easy_setopt(session->curl, CURLOPT_URL, url);
    return CORVEL_OSAL_OK;
}

corvelOsal_status_t corvelOsal_httpHeaderAdd(corvelOsal_httpSession_t* session,
                                             const char* header_line) {
    if (session == nullptr || header_line == nullptr) {
        return CORVEL_OSAL_ERR_NULL_POINTER;
    }
    // Returns null on failure and leaves the old list valid, hence the separate variable:
    // assigning directly would lose the headers already added.
    struct curl_slist* headers = curl_slist_append(session->headers, header_line);
    if (headers == nullptr) {
        return CORVEL_OSAL_ERR_NO_MEMORY;
    }
    session->headers = headers;
    return CORVEL_OSAL_OK;
}

corvelOsal_status_t corvelOsal_httpPost(corvelOsal_httpSession_t* session, const char* body) {
    if (session == nullptr) {
        return CORVEL_OSAL_ERR_NULL_POINTER;
    }
    if (session->headers != nullptr) {
        curl_easy_setopt(session->curl, CURLOPT_HTTPHEADER, session->headers);
    }
    // The body is not copied and its length is found by its terminating zero, so it must be text
    // that stays valid until the transfer ends.
    curl_easy_setopt(session->curl, CURLOPT_POST, 1L);
    // Without a body libcurl would read one from the process's standard input, or reuse the body
    // pointer of an earlier request on this session, long since freed: send an empty one.
    curl_easy_setopt(session->curl, CURLOPT_POSTFIELDS, body != nullptr ? body : "");
    return perform(session, __func__);
}

corvelOsal_status_t corvelOsal_httpGet(corvelOsal_httpSession_t* session) {
    if (session == nullptr) {
        return CORVEL_OSAL_ERR_NULL_POINTER;
    }
    if (session->headers != nullptr) {
        curl_easy_setopt(session->curl, CURLOPT_HTTPHEADER, session->headers);
    }
    // Also switches the handle back after an earlier POST on the same session.
    curl_easy_setopt(session->curl, CURLOPT_HTTPGET, 1L);
    return perform(session, __func__);
}

// Returns 0 for a null session, a failed query or when no response has arrived yet.
int32_t corvelOsal_httpResponseCodeGet(corvelOsal_httpSession_t* session) {
    if (session == nullptr) {
        return 0;
    }
    long code = 0;
    if (curl_easy_getinfo(session->curl, CURLINFO_RESPONSE_CODE, &code) != CURLE_OK) {
        return 0;
    }
    return static_cast<int32_t>(code);
}

// An empty body is a success with a null text. Otherwise the caller owns the returned copy, which
// comes from corvelOsal_heapMalloc().
corvelOsal_status_t corvelOsal_httpResponseBodyGet(corvelOsal_httpSession_t* session,
                                                   char** text_pointer) {
    if (session == nullptr || text_pointer == nullptr) {
        return CORVEL_OSAL_ERR_NULL_POINTER;
    }
    *text_pointer = nullptr;
    if (session->body.length == 0 || session->body.data == nullptr) {
        return CORVEL_OSAL_OK;
    }
    // The sum is wider than the 16-bit length: 65535 bytes plus the terminator gives 65536, not 0.
    auto* text = static_cast<char*>(corvelOsal_heapMalloc(session->body.length + 1u));
    if (text == nullptr) {
        return CORVEL_OSAL_ERR_NO_MEMORY;
    }
    memcpy(text, session->body.data, session->body.length);
    text[session->body.length] = '\0';
    *text_pointer = text;
    return CORVEL_OSAL_OK;
}

} // extern "C"
