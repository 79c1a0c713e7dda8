// The Facebook Graph, as the server asks it about a request's token: whether it was issued to
// this game and whose it is, which friends it sees, and a post to the player's feed.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace server {

class Graph {
  public:
    enum class Check { confirmed, refused, unavailable };
    struct Identity {
        Check check = Check::unavailable;
        std::string id, name;  // when confirmed
    };

    virtual ~Graph() = default;
    // Confirmed only for a valid token of this game's application.
    virtual Identity me(const std::string& token) = 0;
    // The ids of the friends the token sees; empty when it sees none or the Graph fails.
    virtual std::vector<std::string> friends(const std::string& token) = 0;
    // True when the post was made.
    virtual bool postToFeed(const std::string& token, const std::string& message) = 0;
    // The address of a player's picture.
    virtual std::string pictureOf(const std::string& id) const = 0;
};

struct GraphSettings {
    std::string base;      // "https://graph.example.com/v19.0"; plain http on loopback only
    std::string caFile;    // when set, the certificates the Graph's must chain to
    std::string appId;     // the application the players' tokens must be issued to
    std::string appToken;  // its own token, for the token check
};

// The Graph at a base address. A token's check is kept for a short while, so that a player's
// requests in a row ask the Graph once. Nothing, with the reason in `error`, when the address
// cannot be used.
std::unique_ptr<Graph> makeGraphClient(GraphSettings settings, std::string& error);

}  // namespace server
