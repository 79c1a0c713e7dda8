// Plays the player's browser for the end-to-end tests. Given the address of Facebook's login
// dialog, it goes straight to the dialog's redirect address with a code and the dialog's own
// state, as the browser does once the player has agreed. Every address it is given is added as a
// line to the file named by FAKE_BROWSER_LOG, when that is set. With FAKE_BROWSER_QUERY set it
// comes back with that query instead ("{state}" standing for the dialog's state), or with none
// when it is empty.
#include <httplib.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "online/facebook_client.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const std::string url = argv[1];
    if (const char* log = std::getenv("FAKE_BROWSER_LOG"))
        std::ofstream(log, std::ios::app) << url << "\n";
    const size_t query = url.find("/dialog/oauth?");
    if (query == std::string::npos) return 0;

    std::string redirect, state;
    for (const auto& [key, value] : online::parseQuery(url.substr(url.find('?') + 1))) {
        if (key == "redirect_uri") redirect = value;
        if (key == "state") state = value;
    }
    const std::string prefix = "http://";
    if (redirect.rfind(prefix, 0) != 0 || redirect.back() != '/') return 3;
    std::string back = "code=the-code&state={state}";
    if (const char* given = std::getenv("FAKE_BROWSER_QUERY")) back = given;
    if (const size_t at = back.find("{state}"); at != std::string::npos) back.replace(at, 7, state);
    httplib::Client client(redirect.substr(0, redirect.size() - 1));
    auto answer = client.Get(back.empty() ? "/" : "/?" + back);
    return answer ? 0 : 1;
}
