// What the page's HTTP callback receives: the reply object, its JSON text and
// the one line of script that hands it to window.__onNativeHttp. Pure
// functions of the request's outcome, so the worker that finishes a request
// builds the line and the main thread only runs it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "bridge/page_value.h"

// The reply's text is cut to this many UTF-16 code units.
inline constexpr std::size_t kHttpReplyTextUnits = 4000;
// No UTF-16 code unit takes more than three UTF-8 bytes, so the first this
// many bytes of a body always hold everything the cut can keep.
inline constexpr std::size_t kHttpReplyBodyBytesKept = 3 * kHttpReplyTextUnits;

// How a request ended, as the worker saw it.
struct HttpOutcome {
    // No HTTP response: refused or failed connection, time-out, a scheme
    // other than http or https.
    bool transportFailed = false;
    long status = 0;
    // The failure's description, used only when the request failed.
    std::string failure;
    // The start of the response body: all of it, or at least its first
    // kHttpReplyBodyBytesKept bytes.
    std::string bodyStart;
    // Whether the whole body, not only its start, is valid UTF-8.
    bool bodyIsUtf8 = true;
};

struct HttpReply {
    bool ok = false;
    long status = 0;
    std::string text;  // valid UTF-8 unless a failure description was not
};

// ok only for a status of 200 through 299 without a transport failure;
// status 0 after a transport failure; text the body, or "" when the body is
// not UTF-8, or the failure's description; cut to kHttpReplyTextUnits units
// without splitting a surrogate pair.
HttpReply makeHttpReply(const HttpOutcome &outcome);

// {"ok":…,"status":…,"text":…} with no white space, in that order; the fixed
// {"ok":false,"status":0,"text":"JSON err"} when the text cannot be written
// as JSON (it is not UTF-8).
std::string httpReplyJson(const HttpReply &reply);

// The page's request id as text: a string as it is, a number in its decimal
// form (7 as 7, 2.5 as 2.5), anything else the empty string.
std::string httpRequestId(const PageValue &body);

// The id written between single quotes of a script string literal so that no
// id can end the literal early: backslash and quote are escaped, and every
// character outside printable ASCII, along with < > & and ", is written as a
// \uXXXX escape (bytes that are not UTF-8 as \uFFFD). The page sees the same
// string it sent.
std::string scriptStringLiteralContent(std::string_view text);

// window.__onNativeHttp && window.__onNativeHttp('<id>', <json>);
std::string httpAnswerLine(std::string_view id, std::string_view replyJson);
// window.__onNativeHttp && window.__onNativeHttp('<id>', {ok:false,status:0,text:'Invalid URL'});
std::string httpInvalidUrlLine(std::string_view id);
