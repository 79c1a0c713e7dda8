#include "online/score_share.h"

#include "online/cloud_controller.h"
#include "online/facebook_controller.h"

namespace online {

std::string ScoreShare::messageFor(std::string_view scoreText) {
    return "I just scored " + std::string(scoreText) + " points in Tumblet";
}

double ScoreShare::scoreOf(std::string_view scoreText) {
    double score = 0;
    for (char c : scoreText) {
        if (c >= '0' && c <= '9') score = score * 10 + (c - '0');
    }
    return score;
}

void ScoreShare::share(std::string_view scoreText) {
    // Without a back end there is nothing to post to, and no reason to ask for a login.
    if (!cloud_.configured()) return;
    const double score = scoreOf(scoreText);
    const std::string message = messageFor(scoreText);
    const auto token = facebook_.facebookSettings.find("access_token");
    if (token != facebook_.facebookSettings.end() && token->is_string() &&
        !token->get_ref<const std::string&>().empty()) {
        return post(score, message);
    }
    // The login hands no listener: the menu that may hold one is not on screen.
    facebook_.doLoginGetToken({}, [this, score, message](bool stored) {
        if (stored) post(score, message);
    });
}

void ScoreShare::post(double score, const std::string& message) {
    cloud_.doPostScore(score, message, nullptr);
}

}  // namespace online
