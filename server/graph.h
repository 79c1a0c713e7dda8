// The Facebook Graph, as the server asks it about a request's token: whose it is, which friends
// it sees, and a post to the player's feed.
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
    virtual Identity me(const std::string& token) = 0;
    // The ids of the friends the token sees; empty when it sees none or the Graph fails.
    virtual std::vector<std::string> friends(const std::string& token) = 0;
    // True when the post was made.
    virtual bool postToFeed(const std::string& token, const std::string& message) = 0;
    // The address of a player's picture.
    virtual std::string pictureOf(const std::string& id) const = 0;
};

// The Graph at a base address ("https://graph.example.com/v19.0"; plain http on loopback only).
// Nothing, with the reason in `error`, when the address cannot be used.
std::unique_ptr<Graph> makeGraphClient(const std::string& base, const std::string& caFile,
                                       std::string& error);

}  // namespace server
