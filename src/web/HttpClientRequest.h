#pragma once

#include "web/HttpClient.h"

#include <curl/curl.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

// The open request of a CHttpClient: what libcurl's callbacks hand over while
// it runs, for the client's pump and for the reader of the answer.
struct CHttpClient::Request {
    curl_slist* headers = nullptr;
    curl_mime* mime = nullptr;
    std::string block;        // header block being received
    std::string finalHeaders; // the answer's own block, once complete
    bool headersDone = false;
    bool attached = false;
    bool done = false;
    bool failed = false;
    bool paused = false;
    bool sent = false; // connected, and the request on its way
    // When a byte last came (or the request started, or was sent).
    std::chrono::steady_clock::time_point lastActivity = std::chrono::steady_clock::now();
    std::vector<char> body;
    std::size_t readPos = 0;
    const CHttpClient* owner = nullptr;

    std::size_t Buffered() const { return body.size() - readPos; }

    ~Request()
    {
        curl_slist_free_all(headers);
        curl_mime_free(mime);
    }

    // libcurl's callbacks: a header line of the answer, bytes of its body,
    // and a look at the owner's cancel flag.
    static size_t OnHeader(char* data, size_t size, size_t count, void* self);
    static size_t OnBody(char* data, size_t size, size_t count, void* self);
    static int OnProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t);
};
