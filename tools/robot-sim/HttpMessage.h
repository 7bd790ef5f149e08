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

// How the API server puts a reply on the wire. All but Whole are faults of a
// device that gets HTTP framing wrong.
enum class Delivery {
    Whole, // head and body at once, with the body's length
    Endless, // no length; the body, then filler until the client goes away
    Trickle, // the head at once, then the body one byte every 500 ms
    HeldOpen, // a length far beyond the body; after the body the connection stays open
    Cut, // a length 1 KiB beyond the body; after the body the connection closes
};

// The robot's answer. The API server writes it and then, when `restart` is
// set, takes the robot off the network for its restart.
struct ApiReply {
    int status = 200;
    std::string contentType = "application/json";
    std::string body;
    std::string location; // sent as "Location" when not empty
    Delivery delivery = Delivery::Whole;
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

// The status line and header fields of a reply, ready to send. The length
// announced follows the reply's delivery.
std::string formatHead(const ApiReply& reply, bool keepAlive);

// The head and the body of a reply sent whole. A 204 and a reply to HEAD carry no body.
std::string formatReply(const ApiReply& reply, bool headRequest, bool keepAlive);

std::string_view reasonPhrase(int status);

}
