/*
 * Turns the text of an HTTP request head into a structured head, and a reply description back into
 * the text that goes on the wire. It does no socket work and keeps no state, so its functions can
 * be called from several connection threads at once. Parsing either yields a complete head or
 * rejects the whole text. Formatting chooses the announced length from the delivery mode, and that
 * is where deliberately wrong framing comes from.
 */
#include "HttpMessage.h"

#include <algorithm>
#include <charconv>

namespace sim {

namespace {

std::string_view trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

std::string lowerCase(std::string_view text)
{
    std::string lower(text);
    // The unsigned char parameter matters: passing a negative char to tolower is undefined
    // behaviour.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return lower;
}

// 1xx, 204 and 304 answers carry no body; a 307 does.
bool hasBody(const ApiReply& reply)
{
    return reply.status >= 200 && reply.status != 204 && reply.status != 304;
}

}

std::string ApiRequest::header(const std::string& lowerCaseName) const
{
    // The lookup is exact, so a name containing capitals never matches the lower-case keys.
    auto found = headers.find(lowerCaseName);
    return found == headers.end() ? std::string() : found->second;
}

std::optional<RequestHead> parseRequestHead(std::string_view text)
{
    RequestHead head;
    auto lineEnd = text.find("\r\n");
    std::string_view requestLine = text.substr(0, lineEnd);
    // Splitting at the first and last space leaves everything between them as the target. For "GET
    // /status?x=1 HTTP/1.1" the spaces are at 3 and 15, giving the 11 characters "/status?x=1". A
    // line with a single space finds the same position twice and is rejected.
    auto firstSpace = requestLine.find(' ');
    auto lastSpace = requestLine.rfind(' ');
    if (firstSpace == std::string_view::npos || lastSpace == firstSpace)
        return std::nullopt;
    head.method = std::string(requestLine.substr(0, firstSpace));
    std::string_view target = requestLine.substr(firstSpace + 1, lastSpace - firstSpace - 1);
    std::string_view version = requestLine.substr(lastSpace + 1);
    if (head.method.empty() || target.empty() || target.front() != '/' || !version.starts_with("HTTP/1."))
        return std::nullopt;
    // Without a question mark the position is npos, so substr takes the whole target as the path
    // and the query stays empty.
    auto question = target.find('?');
    head.path = std::string(target.substr(0, question));
    if (question != std::string_view::npos)
        head.query = std::string(target.substr(question + 1));
    // Connections persist by default except under HTTP/1.0; a Connection header further down can
    // override this.
    head.keepAlive = version != "HTTP/1.0";

    // Each pass starts just past the previous CRLF. The last field has no CRLF after it, so
    // lineEnd becomes npos and the loop ends once that field is stored.
    while (lineEnd != std::string_view::npos) {
        std::size_t start = lineEnd + 2;
        lineEnd = text.find("\r\n", start);
        std::string_view line = text.substr(start, lineEnd == std::string_view::npos ? std::string_view::npos : lineEnd - start);
        if (line.empty())
            continue;
        // Only the first colon separates name from value, so "Host: robot:80" keeps "robot:80". A
        // repeated name overwrites the earlier value.
        auto colon = line.find(':');
        if (colon == std::string_view::npos || colon == 0)
            return std::nullopt;
        head.headers[lowerCase(trim(line.substr(0, colon)))] = std::string(trim(line.substr(colon + 1)));
    }

    if (auto found = head.headers.find("content-length"); found != head.headers.end()) {
        std::size_t length = 0;
        const std::string& value = found->second;
        auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), length);
        // The number must fill the whole value: "12x" stops early, while an empty value, "-1" or
        // one too large for size_t gives an error. An absent header leaves contentLength unset,
        // which differs from a length of 0.
        if (error != std::errc() || end != value.data() + value.size())
            return std::nullopt;
        head.contentLength = length;
    }
    if (auto found = head.headers.find("transfer-encoding"); found != head.headers.end())
        head.chunked = lowerCase(found->second).find("chunked") != std::string::npos;
    if (auto found = head.headers.find("expect"); found != head.headers.end())
        head.expectContinue = lowerCase(found->second) == "100-continue";
    if (auto found = head.headers.find("connection"); found != head.headers.end()) {
        std::string connection = lowerCase(found->second);
        // When both words appear, close wins.
        if (connection.find("close") != std::string::npos)
            head.keepAlive = false;
        else if (connection.find("keep-alive") != std::string::npos)
            head.keepAlive = true;
    }
    return head;
}

std::string_view reasonPhrase(int status)
{
    switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 204: return "No Content";
    case 307: return "Temporary Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 411: return "Length Required";
    case 413: return "Payload Too Large";
    default: return "Status";
    }
}

std::string formatHead(const ApiReply& reply, bool keepAlive)
{
    std::string text = "HTTP/1.1 " + std::to_string(reply.status) + " " + std::string(reasonPhrase(reply.status)) + "\r\n";
    if (!reply.location.empty())
        text += "Location: " + reply.location + "\r\n";
    // A reply without a body announces neither type nor length, whatever its delivery.
    if (hasBody(reply)) {
        text += "Content-Type: " + reply.contentType + "\r\n";
        if (reply.delivery == Delivery::HeldOpen)
            text += "Content-Length: 1000000000000\r\n";
        else if (reply.delivery == Delivery::Cut)
            text += "Content-Length: " + std::to_string(reply.body.size() + 1024) + "\r\n";
        else if (reply.delivery != Delivery::Endless)
            text += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
    }
    text += keepAlive ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
    // The second CRLF is the blank line that ends the head, so any new field must be added above
    // it.
    text += "Cache-Control: no-store\r\n\r\n";
    return text;
}

std::string formatReply(const ApiReply& reply, bool headRequest, bool keepAlive)
{
    std::string text = formatHead(reply, keepAlive);
    // A HEAD reply keeps the length of the body it leaves out, because the head is formatted
    // without regard to the method.
    if (hasBody(reply) && !headRequest)
        text += reply.body;
    return text;
}

}
