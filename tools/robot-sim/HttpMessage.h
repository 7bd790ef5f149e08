#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace sim {

// One request to a robot's HTTP API, as the API server has read it.
struct ApiRequest {
    std::string method;
    std::string path; // without the query
    std::string query;
    std::map<std::string, std::string> headers; // names in lower case
    std::string body;

    // The header's value, or empty text when it is absent.
    std::string header(const std::string& lowerCaseName) const;
};

// The robot's answer. The API server writes it and then, when `restart` is
// set, takes the robot off the network for its restart.
struct ApiReply {
    int status = 200;
    std::string contentType = "application/json";
    std::string body;
    bool restart = false;
};

// Everything of a request before its body.
struct RequestHead {
    std::string method;
    std::string path;
    std::string query;
    std::map<std::string, std::string> headers;
    std::optional<std::size_t> contentLength;
    bool chunked = false;
    bool expectContinue = false;
    bool keepAlive = true;
};

// Parses the request line and header fields, `text` ending before the blank
// line. nullopt for anything malformed.
std::optional<RequestHead> parseRequestHead(std::string_view text);

// The status line, header fields and body of a reply, ready to send. A 204
// and a reply to HEAD carry no body.
std::string formatReply(const ApiReply& reply, bool headRequest, bool keepAlive);

std::string_view reasonPhrase(int status);

}
