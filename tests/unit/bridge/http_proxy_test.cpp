// The HTTP proxy against real servers on loopback: what each request sends
// (method, header fields, body from text, Base64 or the cache), what the page
// gets back (status, text, failures), and when it gets nothing.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "bridge/http_proxy.h"
#include "bridge/page_value_json.h"
#include "bridge/sample_cache.h"
#include "bridge/support_folder.h"
#include "tests/unit/bridge/loopback_servers.h"
#include "tests/unit/bridge/queued_main_thread.h"
#include "tests/unit/bridge/recording_services.h"
#include "tests/unit/bridge/scratch_folders.h"

namespace {

// One callback line taken apart. `reply` is parsed JSON, so tests can check single fields without
// depending on how the text is laid out.
struct Answer {
    std::string id;
    nlohmann::json reply;
};

// Splits a callback line of a plain id into the id and the reply object.
Answer parseAnswer(const std::string &line) {
    const std::string prefix = "window.__onNativeHttp && window.__onNativeHttp('";
    EXPECT_EQ(line.rfind(prefix, 0), 0u) << line;
    // The id ends at the first quote, comma and space after the prefix, which holds only for ids
    // that contain no such sequence themselves.
    const std::size_t idEnd = line.find("', ", prefix.size());
    EXPECT_NE(idEnd, std::string::npos) << line;
    EXPECT_EQ(line.substr(line.size() - 2), ");") << line;
    // Skips the three characters of the separator and leaves off the closing ");", so the length
    // is the rest of the line minus 3 and 2, which gives the 5.
    const std::string json = line.substr(idEnd + 3, line.size() - idEnd - 5);
    return {line.substr(prefix.size(), idEnd - prefix.size()), nlohmann::json::parse(json)};
}

// A field the server received (names compare in any case), or "(absent)".
std::string header(const SeenRequest &seen, const char *name) {
    const auto found = seen.headers.find(name);
    return found == seen.headers.end() ? "(absent)" : found->second;
}

class HttpProxyTest : public ScratchFolders {
protected:
    // Members are destroyed in reverse order, so `proxy` goes first and its running requests end
    // while the server, the queue and the page still exist. Keep `server` first and `proxy` last.
    LoopbackHttpServer server;
    std::shared_ptr<QueuedMainThread> mainThread = std::make_shared<QueuedMainThread>();
    std::shared_ptr<RecordingPageTarget> page = std::make_shared<RecordingPageTarget>();
    std::unique_ptr<HttpProxy> proxy = std::make_unique<HttpProxy>(mainThread);

    // Goes through JSON text and the page's own parser, so the proxy gets values of the kinds a
    // page message would have. `value()` throws if the text does not parse.
    static PageValue body(const nlohmann::json &json) { return parsePageJson(json.dump()).value(); }

    // Does not wait. Apart from the invalid-URL answer, which is given during this call, the
    // result arrives later as a task on `mainThread`, and the page sees it only once `runQueued()`
    // has run.
    void send(const nlohmann::json &json) { proxy->handle(body(json), page); }

    // Sends one request and returns the answer the page gets.
    Answer request(nlohmann::json json) {
        // Fills in an id only where the test gave none, so tests that don't care about ids can
        // leave them out.
        if (!json.contains("id")) json["id"] = "r";
        page->lines.clear();
        send(json);
        // The order matters: wait until the transfer has posted its answer, then run the queue so
        // that the answer reaches `page->lines`. Running the queue first could find it empty.
        EXPECT_TRUE(mainThread->waitForTasks(1)) << json.dump();
        mainThread->runQueued();
        EXPECT_EQ(page->lines.size(), 1u) << json.dump();
        // `EXPECT_EQ` does not stop the function, so the empty case is handled here to keep a
        // missing answer a test failure and not a read from an empty list.
        return page->lines.empty() ? Answer{} : parseAnswer(page->lines.back());
    }

    // Sends one request to /echo and returns what the server saw.
    SeenRequest echoed(nlohmann::json json) {
        // Counted before sending, so that exactly one more request must show up. That also makes
        // the last entry this call's own, since `request` returns only after its answer.
        const std::size_t before = server.seen().size();
        json["url"] = server.url("/echo");
        const Answer answer = request(json);
        EXPECT_EQ(answer.reply["status"], 200) << json.dump();
        const std::vector<SeenRequest> seen = server.seen();
        EXPECT_EQ(seen.size(), before + 1) << json.dump();
        return seen.empty() ? SeenRequest{} : seen.back();
    }
};

TEST_F(HttpProxyTest, AnswersTheStatusAndBodyInThePageThatAsked) {
    const Answer answer = request({{"id", "req-7"}, {"url", server.url("/echo")}});
    EXPECT_EQ(answer.id, "req-7");
    EXPECT_EQ(answer.reply.dump(), R"({"ok":true,"status":200,"text":"echo"})");
    // Parsing and dumping again sorts the keys, so the check above cannot tell how the proxy
    // itself wrote them. This one compares the exact script line handed to the web view.
    EXPECT_EQ(page->lines[0], R"(window.__onNativeHttp && window.__onNativeHttp('req-7', {"ok":true,"status":200,"text":"echo"});)");
}

TEST_F(HttpProxyTest, NumberIdsComeBackInDecimalForm) {
    // A number is turned into text, while a boolean gives an empty id. The request is still sent
    // and answered in that case.
    EXPECT_EQ(request({{"id", 7}, {"url", server.url("/echo")}}).id, "7");
    EXPECT_EQ(request({{"id", true}, {"url", server.url("/echo")}}).id, "");
}

struct StatusCase {
    const char *path;
    bool ok;
    int status;
    std::string text;
};

TEST_F(HttpProxyTest, StatusesAndBodiesBecomeTheReply) {
    // `ok` is true for the 2xx statuses here and false for 302, 404 and 500. Text is cut at 4000
    // characters: the 5000 of "/text/5000" come back as 4000, and exactly 4000 stay whole. Where
    // the body can't be given as text, the reply has empty text but keeps its status and `ok`.
    const StatusCase cases[] = {
        {"/status/204", true, 204, ""},
        {"/status/201", true, 201, "status 201"},
        {"/status/404", false, 404, "status 404"},
        {"/status/500", false, 500, "status 500"},
        {"/status/302", false, 302, "status 302"},
        {"/text/5000", true, 200, std::string(4000, 'x')},
        {"/text/4000", true, 200, std::string(4000, 'x')},
        {"/not-utf8", true, 200, ""},
        {"/large", true, 200, std::string(4000, 'a')},
        {"/large-bad-end", true, 200, ""},
        {"/to-echo", true, 200, "echo"},
    };
    for (const StatusCase &c : cases) {
        const Answer answer = request({{"url", server.url(c.path)}});
        EXPECT_EQ(answer.reply["ok"], c.ok) << c.path;
        EXPECT_EQ(answer.reply["status"], c.status) << c.path;
        EXPECT_EQ(answer.reply["text"], c.text) << c.path;
    }
}

TEST_F(HttpProxyTest, MethodIsSentAsGivenAndGetWithout) {
    // The empty object has no method and the last case has a number for one. Both fall back to
    // GET.
    const std::pair<nlohmann::json, const char *> cases[] = {
        {nlohmann::json::object(), "GET"}, {{{"method", "POST"}}, "POST"},     {{{"method", "PUT"}}, "PUT"},
        {{{"method", "DELETE"}}, "DELETE"}, {{{"method", "PATCH"}}, "PATCH"}, {{{"method", "OPTIONS"}}, "OPTIONS"},
        {{{"method", 5}}, "GET"},
    };
    for (const auto &[json, method] : cases) EXPECT_EQ(echoed(json).method, method) << json.dump();
}

TEST_F(HttpProxyTest, HeadAsksForTheHeadOnly) {
    // A HEAD response has no body by the rules of HTTP, so the request must finish after the
    // header fields and report empty text.
    const Answer answer = request({{"url", server.url("/text/10")}, {"method", "HEAD"}});
    EXPECT_EQ(answer.reply.dump(), R"({"ok":true,"status":200,"text":""})");
}

TEST_F(HttpProxyTest, MethodCaseIsKeptOnTheWire) {
    // Keeps the request as raw text, so the request line can be compared letter by letter,
    // including methods the ordinary server need not know.
    RawRequestCatcher catcher;
    for (const char *method : {"post", "Get", "PROPFIND"}) {
        const Answer answer = request({{"url", catcher.url("/m")}, {"method", method}});
        EXPECT_EQ(answer.reply.dump(), R"({"ok":true,"status":200,"text":"ok"})");
    }
    const std::vector<std::string> seen = catcher.requests();
    ASSERT_EQ(seen.size(), 3u);
    // `rfind` with position 0 finds the text only at the very start, so this is a starts-with test
    // for the request line.
    EXPECT_EQ(seen[0].rfind("post /m HTTP/1.1\r\n", 0), 0u) << seen[0];
    EXPECT_EQ(seen[1].rfind("Get /m HTTP/1.1\r\n", 0), 0u) << seen[1];
    EXPECT_EQ(seen[2].rfind("PROPFIND /m HTTP/1.1\r\n", 0), 0u) << seen[2];
}

TEST_F(HttpProxyTest, AMethodThatIsNotATokenIsNeverSent) {
    // A line break would end the request line early and let the rest pass as header fields, a
    // space would split the line in the wrong place, and an empty method leaves nothing to send.
    // All three are answered with status 0, and the server must see no request.
    for (const char *method : {"GET /other HTTP/1.1\r\nX-Injected: 1\r\n\r\nGET", "GE T", ""}) {
        const Answer answer = request({{"url", server.url("/echo")}, {"method", method}});
        EXPECT_EQ(answer.reply["ok"], false);
        EXPECT_EQ(answer.reply["status"], 0);
        EXPECT_EQ(answer.reply["text"], "Invalid HTTP method");
    }
    EXPECT_TRUE(server.seen().empty());
}

TEST_F(HttpProxyTest, StringHeaderFieldsAreSetAndOthersSkipped) {
    // Only string values are used. "X-Split" is left out whole because its value holds a line
    // break, and "Bad Name" because a field name may not contain a space.
    const SeenRequest seen = echoed({{"headers",
                                      {{"X-One", "1"},
                                       {"x-two", "b c"},
                                       {"X-Empty", ""},
                                       {"X-Number", 5},
                                       {"X-Null", nullptr},
                                       {"X-List", {"a"}},
                                       {"X-Split", "a\r\nX-Injected: 1"},
                                       {"Bad Name", "v"},
                                       {"Content-Type", "application/json"}}}});
    EXPECT_EQ(seen.headers.count("X-One"), 1u);
    EXPECT_EQ(header(seen, "X-One"), "1");
    EXPECT_EQ(header(seen, "X-Two"), "b c");
    // Also looks for "X-Injected" and "Bad", the names that would appear if the line break had
    // been sent through or the name cut at its space.
    for (const char *absent : {"X-Number", "X-Null", "X-List", "X-Split", "X-Injected", "Bad Name", "Bad"}) {
        EXPECT_EQ(seen.headers.count(absent), 0u) << absent;
    }
    EXPECT_EQ(header(seen, "Content-Type"), "application/json");
}

TEST_F(HttpProxyTest, ABodyGetsNoContentTypeThePageDidNotSet) {
    EXPECT_EQ(header(echoed({{"method", "POST"}, {"bodyText", "a=1"}}), "Content-Type"), "(absent)");
    EXPECT_EQ(header(echoed({{"method", "POST"}, {"bodyText", "{}"}, {"headers", {{"content-type", "application/json"}}}}),
                     "Content-Type"),
              "application/json");
}

TEST_F(HttpProxyTest, AFieldWithAnEmptyValueIsSentEmpty) {
    RawRequestCatcher catcher;
    request({{"url", catcher.url("/")}, {"headers", {{"X-Empty", ""}}}});
    const std::vector<std::string> seen = catcher.requests();
    ASSERT_EQ(seen.size(), 1u);
    // Checked on the raw text because the point is the exact form: the name, a colon and straight
    // away the line end. The field is neither dropped nor given a value.
    EXPECT_NE(seen[0].find("\r\nX-Empty:\r\n"), std::string::npos) << seen[0];
}

TEST_F(HttpProxyTest, AHeadersValueThatIsNotADictionaryAddsNoFields) {
    // With a single pair of braces this is a JSON list of two strings. The double braces in the
    // other tests make a dictionary.
    const SeenRequest seen = echoed({{"headers", {"X-One", "1"}}});
    EXPECT_EQ(seen.headers.count("X-One"), 0u);
}

TEST_F(HttpProxyTest, AFieldSetTwiceInDifferentCaseIsSentOnce) {
    // JSON keys differ by letter case, so both entries reach the proxy, while HTTP field names do
    // not. The test asks only for a single field and leaves open which value wins.
    const SeenRequest seen = echoed({{"headers", {{"X-Dup", "first"}, {"x-dup", "second"}}}});
    EXPECT_EQ(seen.headers.count("X-Dup"), 1u);
}

struct BodyCase {
    const char *what;
    nlohmann::json fields;
    std::string body;
};

TEST_F(HttpProxyTest, BodyComesFromTheCacheOrBase64OrText) {
    // The first sample's bytes include a zero and one that is not valid UTF-8, so the
    // cached-sample case fails if the body is ever treated as text. The dictionary is reused:
    // setting a field again replaces its value.
    PageValue cached = PageValue::dictionary();
    cached.set("name", PageValue::string("take.wav"));
    cached.set("base64", PageValue::string("AP8Q"));  // 00 FF 10
    storeCachedSample(cached);
    cached.set("name", PageValue::string("clip.MID"));
    cached.set("base64", PageValue::string("TVRoZA=="));  // "MThd"
    storeCachedSample(cached);

    // The order is cached sample, then Base64, then text, and the first one named decides even if
    // it fails. A missing sample gives an empty body although Base64 is there, and "aGVsbG8",
    // which lacks its padding, gives an empty body and not the text. Only an empty Base64 string
    // counts as not given. Line breaks inside Base64 are ignored.
    const BodyCase cases[] = {
        {"text", {{"bodyText", "h\xC3\xA9llo"}}, "h\xC3\xA9llo"},
        {"Base64", {{"bodyBase64", "aGVs\nbG8="}}, "hello"},
        {"Base64 before text", {{"bodyBase64", "aGVsbG8="}, {"bodyText", "no"}}, "hello"},
        {"empty Base64 leaves text", {{"bodyBase64", ""}, {"bodyText", "text"}}, "text"},
        {"cached sample", {{"sampleName", "take.wav"}, {"bodyBase64", "aGVsbG8="}}, std::string("\0\xFF\x10", 3)},
        {"cached clip", {{"sampleName", "Loops/clip.MID"}}, "MThd"},
        {"missing sample", {{"sampleName", "missing.wav"}, {"bodyBase64", "aGVsbG8="}}, ""},
        {"undecodable Base64", {{"bodyBase64", "aGVsbG8"}, {"bodyText", "no"}}, ""},
        {"no body", nlohmann::json::object(), ""},
    };
    for (const BodyCase &c : cases) {
        nlohmann::json json = c.fields;
        json["method"] = "POST";
        EXPECT_EQ(echoed(json).body, c.body) << c.what;
    }
}

TEST_F(HttpProxyTest, ALargeCachedSampleIsSentWhole) {
    std::string bytes(3 << 20, '\0');
    // `i * 13` alone would repeat every 256 bytes. Adding `i / 7` stretches that to 1792, so a
    // block sent twice or in the wrong place is more likely to show.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 13 + i / 7);
    ASSERT_TRUE(writeFileAtomically(orvelinSupportDir(SupportFolder::Samples) / "big.wav", bytes));
    const std::string sent = echoed({{"method", "PUT"}, {"sampleName", "big.wav"}}).body;
    EXPECT_EQ(sent.size(), bytes.size());
    // Compared inside `EXPECT_TRUE` so that a failure does not print two strings of 3 MiB.
    EXPECT_TRUE(sent == bytes);
}

TEST_F(HttpProxyTest, AnEmptyBodyIsSentAsOneAndNoBodyIsNot) {
    RawRequestCatcher catcher;
    // An empty text is still a body: the method stays GET, but the request states a length of 0.
    // The second request has no body field at all and must not mention a length.
    request({{"url", catcher.url("/")}, {"bodyText", ""}});
    request({{"url", catcher.url("/")}});
    request({{"url", catcher.url("/")}, {"method", "POST"}});
    const std::vector<std::string> seen = catcher.requests();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].rfind("GET / HTTP/1.1\r\n", 0), 0u) << seen[0];
    EXPECT_NE(seen[0].find("\r\nContent-Length: 0\r\n"), std::string::npos) << seen[0];
    EXPECT_EQ(seen[1].find("Content-Length"), std::string::npos) << seen[1];
    // A POST without a body still says how long its body is.
    EXPECT_NE(seen[2].find("\r\nContent-Length: 0\r\n"), std::string::npos) << seen[2];
}

TEST_F(HttpProxyTest, InvalidUrlsAreAnsweredAtOnceWithoutARequest) {
    // Covers an empty URL, missing schemes, missing hosts, a space in the host, a port above 65535
    // and a scheme that starts with a digit.
    for (const char *url : {"", "not a url", "example.com/path", "http://", "http://exa mple.com/",
                            "http://127.0.0.1:99999/", ":no-scheme", "1http://127.0.0.1/"}) {
        page->lines.clear();
        send({{"id", "bad"}, {"url", url}});
        // This fixed answer is a script object with bare keys and single quotes, not JSON, so
        // `parseAnswer` cannot read it. It is in `page->lines` as soon as `send` returns, without
        // running the queue.
        EXPECT_EQ(page->lines, std::vector<std::string>{"window.__onNativeHttp && window.__onNativeHttp('bad', "
                                                        "{ok:false,status:0,text:'Invalid URL'});"})
            << url;
    }
    send({{"id", "bad"}, {"url", 5}});
    // One line is left from the last URL in the loop, and the second comes from the numeric URL,
    // which counts as invalid too.
    EXPECT_EQ(page->lines.size(), 2u);
    EXPECT_EQ(mainThread->queued(), 0u);
    EXPECT_TRUE(server.seen().empty());
}

TEST_F(HttpProxyTest, OtherSchemesFailAsTransportErrors) {
    // These are well-formed URLs, so they are not refused at once but fail through the queue like
    // a broken connection, with status 0 and a message. The last one starts as an ordinary HTTP
    // request to the test server and must fail as well.
    for (const std::string &url : {std::string("file:///etc/hostname"), std::string("ftp://127.0.0.1:1/"),
                                  std::string("mailto:someone@example.com"), std::string("data:text/plain,hi"),
                                  server.url("/to-file")}) {
        const Answer answer = request({{"url", url}});
        EXPECT_EQ(answer.reply["ok"], false) << url;
        EXPECT_EQ(answer.reply["status"], 0) << url;
        EXPECT_FALSE(answer.reply["text"].get<std::string>().empty()) << url;
        // "hi" is the content of the data URL above. It must not come back to the page as if it
        // had been fetched.
        EXPECT_EQ(answer.reply["text"].get<std::string>().find("hi"), std::string::npos) << url;
    }
}

TEST_F(HttpProxyTest, AClosedPortIsATransportFailure) {
    const Answer answer = request({{"url", "http://127.0.0.1:" + std::to_string(closedLoopbackPort()) + "/"}});
    EXPECT_EQ(answer.reply["ok"], false);
    EXPECT_EQ(answer.reply["status"], 0);
    EXPECT_FALSE(answer.reply["text"].get<std::string>().empty());
}

TEST_F(HttpProxyTest, ARequestWithoutProgressFailsAfterTheIdleTime) {
    SilentPort silent;
    // Replaces the fixture's proxy with one whose idle limit is one second, so the test need not
    // sit through the normal 45.
    proxy = std::make_unique<HttpProxy>(mainThread, HttpProxy::Options{std::chrono::seconds(1)});
    const Answer answer = request({{"url", silent.url()}});
    EXPECT_EQ(answer.reply["ok"], false);
    EXPECT_EQ(answer.reply["status"], 0);
    EXPECT_FALSE(answer.reply["text"].get<std::string>().empty());
}

TEST_F(HttpProxyTest, AnAnswerForAClosedWebViewIsDropped) {
    send({{"id", "gone"}, {"url", server.url("/echo")}});
    std::weak_ptr<RecordingPageTarget> watched = page;
    // The weak pointer watches the page after the test gives up its own reference. If the proxy or
    // a running request kept a strong one, the page would still be alive at the next check.
    page.reset();
    EXPECT_TRUE(watched.expired()) << "the proxy holds the web view only weakly";
    // Makes sure the request really went out, so that the test covers an answer that comes back
    // after the web view has closed.
    server.waitForSeen(1);
    // Whether the answer is posted and then dropped or not posted at all,
    // running the main loop evaluates nothing and nothing crashes.
    mainThread->waitForTasks(1, std::chrono::milliseconds(500));
    mainThread->runQueued();
    EXPECT_EQ(server.seen().size(), 1u);
}

TEST_F(HttpProxyTest, RequestsWithoutAWebViewAreStillSent) {
    proxy->handle(body({{"id", "none"}, {"url", server.url("/echo")}}), nullptr);
    // Here even the immediate invalid-URL answer has nowhere to go. It must pass without a crash
    // and without a request, which is why the server sees only one.
    proxy->handle(body({{"id", "none"}, {"url", ""}}), nullptr);
    EXPECT_EQ(server.waitForSeen(1).size(), 1u);
}

TEST_F(HttpProxyTest, ConcurrentRequestsEachGetTheirOwnAnswer) {
    // All five are sent before any answer is delivered, so they can run side by side.
    for (int i = 0; i < 4; ++i) send({{"id", "slow-" + std::to_string(i)}, {"url", server.url("/slow")}});
    send({{"id", "fast"}, {"url", server.url("/echo")}});
    ASSERT_TRUE(mainThread->waitForTasks(5));
    mainThread->runQueued();
    std::set<std::string> ids;
    for (const std::string &line : page->lines) {
        const Answer answer = parseAnswer(line);
        ids.insert(answer.id);
        // Ties the text to the id, so an answer delivered under another request's id fails here.
        // The ids are then compared as a set because the order of arrival is not fixed.
        EXPECT_EQ(answer.reply["text"], answer.id == "fast" ? "echo" : "slow");
    }
    EXPECT_EQ(ids, (std::set<std::string>{"slow-0", "slow-1", "slow-2", "slow-3", "fast"}));
}

TEST_F(HttpProxyTest, DestroyingTheProxyStopsRunningRequestsWithoutAnswers) {
    SilentPort silent;
    send({{"id", "hanging"}, {"url", silent.url()}});
    // Without this wait the proxy could be destroyed before the request had connected, and the
    // test would not cover a transfer in progress.
    ASSERT_TRUE(silent.waitForConnection());
    const auto started = std::chrono::steady_clock::now();
    proxy.reset();
    // Well inside the 45 s the request would otherwise wait.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
    // Checked after the destructor has returned: a stopped request must not leave an answer behind
    // in the queue.
    EXPECT_EQ(mainThread->queued(), 0u);
}

}  // namespace

// A server that promises more body than it sends and hangs up: the page gets
// exactly one answer and the proxy carries on with the next request.
TEST_F(HttpProxyTest, AServerThatClosesMidBodyGetsOneAnswer) {
    int port = 0;
    // Fills in `port` with the port it listens on, which the request below needs for its URL.
    const int listener = listenOnLoopback(port);
    // Serves a single connection. It reads the request before answering, promises 5000 bytes,
    // sends the 14 of "only the start" and closes.
    std::thread peer([listener] {
        const int client = ::accept(listener, nullptr, nullptr);
        char request[4096];
        (void)::recv(client, request, sizeof request, 0);
        const std::string partial =
            "HTTP/1.1 200 OK\r\nContent-Length: 5000\r\nContent-Type: text/plain\r\n\r\nonly the start";
        (void)::send(client, partial.data(), partial.size(), MSG_NOSIGNAL);
        ::close(client);
    });
    const Answer answer = request({{"url", "http://127.0.0.1:" + std::to_string(port) + "/cut"}});
    // The thread ends on its own once its one client has been served, so it is joined after the
    // answer and before the listener is closed.
    peer.join();
    ::close(listener);
    EXPECT_EQ(answer.id, "r");
    // Whether a cut-off body counts as success is left open. Only the shape of the reply is fixed,
    // and `request` has already checked that exactly one line arrived.
    EXPECT_TRUE(answer.reply["ok"].is_boolean());
    EXPECT_TRUE(answer.reply["text"].is_string());
    EXPECT_EQ(request({{"url", this->server.url("/echo")}}).reply["status"], 200);
}
