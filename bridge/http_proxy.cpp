#include "bridge/http_proxy.h"

#include <curl/curl.h>

#include <algorithm>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bridge/ascii_text.h"
#include "bridge/base64.h"
#include "bridge/http_reply.h"
#include "bridge/support_folder.h"
#include "bridge/utf8_text.h"

namespace {

// The response body as far as the reply can use it: its start, kept up to
// what the reply's cut can reach, and whether all of it is UTF-8. A body of
// any size costs a few kilobytes.
struct BodySink {
    std::string start;
    Utf8Validator validator;

    void append(std::string_view bytes) {
        validator.feed(bytes);
        if (start.size() < kHttpReplyBodyBytesKept) {
            start.append(bytes.substr(0, kHttpReplyBodyBytesKept - start.size()));
        }
    }
};

struct Transfer {
    std::string id;
    std::weak_ptr<PageTarget> reply;
    CURL *easy = nullptr;
    CURLU *url = nullptr;
    curl_slist *headers = nullptr;
    std::string body;
    BodySink sink;
    char error[CURL_ERROR_SIZE] = {};

    Transfer() = default;
    Transfer(const Transfer &) = delete;
    Transfer &operator=(const Transfer &) = delete;
    ~Transfer() {
        if (easy != nullptr) curl_easy_cleanup(easy);
        curl_slist_free_all(headers);
        if (url != nullptr) curl_url_cleanup(url);
    }
};

size_t receive(char *data, size_t size, size_t count, void *user) {
    const size_t bytes = size * count;
    try {
        static_cast<BodySink *>(user)->append(std::string_view(data, bytes));
    } catch (...) {
        // Returning short makes curl fail the request instead of unwinding
        // through C.
        return 0;
    }
    return bytes;
}

enum class UrlKind { Invalid, Unsupported, Http };

// The scheme: a letter, then letters, digits, "+", "-" or ".", then ":".
std::optional<std::string> schemeOf(std::string_view url) {
    const std::size_t colon = url.find(':');
    if (colon == 0 || colon == std::string_view::npos) return std::nullopt;
    if (!isAsciiAlpha(url[0])) return std::nullopt;
    std::string scheme;
    for (const char c : url.substr(0, colon)) {
        if (!isAsciiAlnum(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
        scheme.push_back(asciiLower(c));
    }
    return scheme;
}

// http and https URLs are what libcurl's parser accepts. A well-formed URL of
// another scheme is a URL all the same, which this proxy does not fetch: the
// page hears of it as a failed request, as from a loader that lacks the
// protocol.
UrlKind classifyUrl(std::string_view url) {
    const std::optional<std::string> scheme = schemeOf(url);
    if (!scheme) return UrlKind::Invalid;
    if (*scheme == "http" || *scheme == "https") return UrlKind::Http;
    const bool plain = std::none_of(url.begin(), url.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte <= 0x20 || byte == 0x7F;
    });
    return plain && url.size() > scheme->size() + 1 ? UrlKind::Unsupported : UrlKind::Invalid;
}

// RFC 9110 token characters: what a method and a header name may hold.
bool isToken(std::string_view text) {
    constexpr std::string_view kSymbols = "!#$%&'*+-.^_`|~";
    return !text.empty() && std::all_of(text.begin(), text.end(), [&](char c) {
        return isAsciiAlnum(c) || kSymbols.find(c) != std::string_view::npos;
    });
}

bool equalIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return asciiLower(x) == asciiLower(y); });
}

// The page's header fields that can be sent as they are. A later field
// replaces an earlier one of the same name in any letter case. Fields whose
// name is not a token or whose value holds a line break or NUL are left out:
// sent raw, they would add header lines or requests the page never described.
std::vector<std::pair<std::string, std::string>> headerFields(const PageValue &body) {
    std::vector<std::pair<std::string, std::string>> fields;
    const PageValue *headers = body.field("headers");
    const PageValue::Dictionary *members = headers != nullptr ? headers->asDictionary() : nullptr;
    if (members == nullptr) return fields;
    for (const PageValue::Member &member : *members) {
        const std::string *value = member.value.asString();
        if (value == nullptr || !isToken(member.key)) continue;
        if (value->find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) continue;
        std::erase_if(fields, [&](const auto &field) { return equalIgnoringCase(field.first, member.key); });
        fields.emplace_back(member.key, *value);
    }
    return fields;
}

// The request body, first rule that applies: a cached file named by
// "sampleName" (no body when it cannot be read), "bodyBase64" (no body when
// it does not decode), "bodyText".
std::optional<std::string> requestBody(const PageValue &body) {
    if (const std::optional<std::string_view> sample = body.stringField("sampleName"); sample && !sample->empty()) {
        const std::string name = sanitizeFileName(*sample, "sample.wav");
        return readWholeFile(orvelinSupportDir(cacheFolderFor(name)) / name);
    }
    if (const std::optional<std::string_view> base64 = body.stringField("bodyBase64"); base64 && !base64->empty()) {
        return decodeBase64(*base64);
    }
    if (const std::optional<std::string_view> text = body.stringField("bodyText")) return std::string(*text);
    return std::nullopt;
}

std::string answerLine(const std::string &id, const HttpOutcome &outcome) {
    return httpAnswerLine(id, httpReplyJson(makeHttpReply(outcome)));
}

}  // namespace

struct HttpProxy::Impl {
    std::shared_ptr<MainThreadPoster> mainThread;
    Options options;
    CURLM *multi = nullptr;

    std::mutex mutex;
    std::vector<std::unique_ptr<Transfer>> incoming;  // guarded by mutex
    bool stopping = false;                            // guarded by mutex
    std::thread worker;

    Impl(std::shared_ptr<MainThreadPoster> poster, Options chosen) : mainThread(std::move(poster)), options(chosen) {
        // Once per process, before the first handle; never cleaned up, since
        // other code in the host process may use libcurl too.
        static const CURLcode initialised = curl_global_init(CURL_GLOBAL_DEFAULT);
        (void)initialised;
        multi = curl_multi_init();
    }

    ~Impl() {
        {
            const std::lock_guard lock(mutex);
            stopping = true;
        }
        if (multi != nullptr) curl_multi_wakeup(multi);
        if (worker.joinable()) worker.join();
        incoming.clear();
        if (multi != nullptr) curl_multi_cleanup(multi);
    }

    // Runs the answer in the web view on the main thread, if it still exists
    // then. The task holds the web view weakly and nothing of the proxy.
    void answer(const std::weak_ptr<PageTarget> &reply, std::string line) const {
        if (!mainThread || reply.expired()) return;
        mainThread->post([reply, line = std::move(line)] {
            if (const std::shared_ptr<PageTarget> target = reply.lock()) target->evaluateScript(line);
        });
    }

    void fail(const std::weak_ptr<PageTarget> &reply, const std::string &id, std::string failure) const {
        HttpOutcome outcome;
        outcome.transportFailed = true;
        outcome.failure = std::move(failure);
        answer(reply, answerLine(id, outcome));
    }

    std::unique_ptr<Transfer> prepare(const PageValue &body, const std::string &method,
                                      std::unique_ptr<Transfer> transfer) const;
    void start(std::unique_ptr<Transfer> transfer);
    void run();
    void finish(Transfer &transfer, CURLcode result) const;
};

// Sets up the transfer, whose id, reply and parsed URL are in place, with
// the method, header fields and body. Null when libcurl runs out of memory.
std::unique_ptr<Transfer> HttpProxy::Impl::prepare(const PageValue &body, const std::string &method,
                                                   std::unique_ptr<Transfer> transfer) const {
    transfer->easy = curl_easy_init();
    if (transfer->easy == nullptr) return nullptr;
    const std::optional<std::string> requestBodyBytes = requestBody(body);

    CURL *easy = transfer->easy;
    curl_easy_setopt(easy, CURLOPT_CURLU, transfer->url);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // No progress for the idle time fails the request: while connecting,
    // and as a transfer slower than one byte a second after that.
    const long idleSeconds = static_cast<long>(options.idleTimeout.count());
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, idleSeconds);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, idleSeconds);
    // Compressed answers are decoded, so the page always gets the text.
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &receive);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer->sink);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer->error);

    // Methods other than GET and HEAD carry a body, empty when the page gave
    // none: servers wait for, or refuse, such a request without a length.
    const bool sendsBody = requestBodyBytes.has_value() || (method != "GET" && method != "HEAD");
    if (sendsBody) {
        transfer->body = requestBodyBytes.value_or(std::string());
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(transfer->body.size()));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, transfer->body.data());
    }
    if (method == "HEAD") {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else if (method == "GET" && !sendsBody) {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else if (method != "POST") {
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
    }

    bool pageSetsExpect = false;
    bool pageSetsContentType = false;
    std::vector<std::string> lines;
    for (const auto &[name, value] : headerFields(body)) {
        pageSetsExpect = pageSetsExpect || equalIgnoringCase(name, "Expect");
        pageSetsContentType = pageSetsContentType || equalIgnoringCase(name, "Content-Type");
        // "Name;" is how libcurl sends a field with an empty value; "Name:"
        // would remove the field instead.
        lines.push_back(value.empty() ? name + ";" : name + ": " + value);
    }
    // libcurl would label every body as a web form, which a sample is not,
    // and which servers cap at form sizes: the page says what its body is.
    if (sendsBody && !pageSetsContentType) lines.emplace_back("Content-Type:");
    // Without this, libcurl holds back large bodies until the server
    // invites them, which some servers never do.
    if (!pageSetsExpect) lines.emplace_back("Expect:");
    for (const std::string &line : lines) {
        curl_slist *extended = curl_slist_append(transfer->headers, line.c_str());
        if (extended == nullptr) return nullptr;
        transfer->headers = extended;
    }
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer->headers);
    return transfer;
}

void HttpProxy::Impl::start(std::unique_ptr<Transfer> transfer) {
    {
        const std::lock_guard lock(mutex);
        incoming.push_back(std::move(transfer));
        if (!worker.joinable()) worker = std::thread([this] { run(); });
    }
    curl_multi_wakeup(multi);
}

void HttpProxy::Impl::run() {
    std::vector<std::unique_ptr<Transfer>> running;
    auto remove = [&](CURL *easy) {
        curl_multi_remove_handle(multi, easy);
        std::erase_if(running, [&](const auto &transfer) { return transfer->easy == easy; });
    };
    for (;;) {
        {
            const std::lock_guard lock(mutex);
            if (stopping) break;
            for (std::unique_ptr<Transfer> &transfer : incoming) {
                curl_easy_setopt(transfer->easy, CURLOPT_PRIVATE, transfer.get());
                if (curl_multi_add_handle(multi, transfer->easy) == CURLM_OK) {
                    running.push_back(std::move(transfer));
                } else {
                    try {
                        fail(transfer->reply, transfer->id, curl_easy_strerror(CURLE_OUT_OF_MEMORY));
                    } catch (...) {
                        // Out of memory twice over: the page goes without this answer.
                    }
                }
            }
            incoming.clear();
        }
        int active = 0;
        curl_multi_perform(multi, &active);
        int queued = 0;
        while (CURLMsg *message = curl_multi_info_read(multi, &queued)) {
            if (message->msg != CURLMSG_DONE) continue;
            CURL *easy = message->easy_handle;
            const CURLcode result = message->data.result;
            void *privateData = nullptr;
            curl_easy_getinfo(easy, CURLINFO_PRIVATE, &privateData);
            try {
                finish(*static_cast<Transfer *>(privateData), result);
            } catch (...) {
                // Only allocation can fail while answering; the page then
                // goes without this answer.
            }
            remove(easy);
        }
        curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    for (const std::unique_ptr<Transfer> &transfer : running) curl_multi_remove_handle(multi, transfer->easy);
}

void HttpProxy::Impl::finish(Transfer &transfer, CURLcode result) const {
    HttpOutcome outcome;
    if (result != CURLE_OK) {
        outcome.transportFailed = true;
        outcome.failure = transfer.error[0] != '\0' ? std::string(transfer.error) : curl_easy_strerror(result);
    } else {
        long status = 0;
        curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &status);
        outcome.status = status;
        outcome.bodyStart = std::move(transfer.sink.start);
        outcome.bodyIsUtf8 = transfer.sink.validator.valid();
    }
    answer(transfer.reply, answerLine(transfer.id, outcome));
}

HttpProxy::HttpProxy(std::shared_ptr<MainThreadPoster> mainThread) : HttpProxy(std::move(mainThread), Options{}) {}

HttpProxy::HttpProxy(std::shared_ptr<MainThreadPoster> mainThread, Options options)
    : impl_(std::make_unique<Impl>(std::move(mainThread), options)) {}

HttpProxy::~HttpProxy() = default;

void HttpProxy::handle(const PageValue &body, std::shared_ptr<PageTarget> reply) {
    auto transfer = std::make_unique<Transfer>();
    transfer->id = httpRequestId(body);
    transfer->reply = reply;
    const std::string url(body.stringField("url").value_or(""));
    const UrlKind kind = classifyUrl(url);
    if (kind == UrlKind::Unsupported) {
        impl_->fail(transfer->reply, transfer->id, curl_easy_strerror(CURLE_UNSUPPORTED_PROTOCOL));
        return;
    }
    if (kind == UrlKind::Http) {
        transfer->url = curl_url();
        if (transfer->url == nullptr) {
            impl_->fail(transfer->reply, transfer->id, curl_easy_strerror(CURLE_OUT_OF_MEMORY));
            return;
        }
    }
    if (kind == UrlKind::Invalid || curl_url_set(transfer->url, CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
        if (reply) reply->evaluateScript(httpInvalidUrlLine(transfer->id));
        return;
    }
    const std::string method(body.stringField("method").value_or("GET"));
    // A method is sent in the request line as it is; anything but a token
    // there would let the page write other lines than the request it asked.
    if (!isToken(method)) {
        impl_->fail(transfer->reply, transfer->id, "Invalid HTTP method");
        return;
    }
    const std::weak_ptr<PageTarget> weakReply = transfer->reply;
    const std::string id = transfer->id;
    transfer = impl_->prepare(body, method, std::move(transfer));
    if (!transfer || impl_->multi == nullptr) {
        impl_->fail(weakReply, id, curl_easy_strerror(CURLE_OUT_OF_MEMORY));
        return;
    }
    impl_->start(std::move(transfer));
}
