#include "online/facebook_controller.h"

#include <iostream>

#include "shell/context.h"

namespace online {

FacebookController::FacebookController(shell::Context& context) : context_(context) {}

const std::string& FacebookController::appId() const {
    return context_.config.services.facebookAppId;
}

void FacebookController::load() {
    facebookSettings = shell::facebookSettingsFor(context_.storage.loadTable(shell::kFacebookFile));
    isLogin = false;
    pendingRequest.reset();
}

void FacebookController::publishInstall() {
    if (appId().empty()) return;
    // The Facebook client comes with the Facebook issue.
}

void FacebookController::doLoginGetToken(FacebookListener listener) {
    if (listener) customListener_ = std::move(listener);
    pendingRequest = 1;
}

void FacebookController::doLoginAuto(FacebookListener listener) {
    if (listener) customListener_ = std::move(listener);
    if (!isLogin) pendingRequest = -2;
}

void FacebookController::doLogout(FacebookListener listener) {
    if (listener) customListener_ = std::move(listener);
    pendingRequest = -1;
    resetTableFB();
}

void FacebookController::doInvite() {}

void FacebookController::doPostScore(std::string_view scoreText) {
    if (appId().empty()) return;
    // Sent once the Facebook client is there.
    pendingScorePost = std::string(scoreText);
}

void FacebookController::getScoreFromFacebook(std::function<void(const nlohmann::json&)>) {
    pendingRequest = 4;
}

void FacebookController::request(std::string_view, std::string_view, const nlohmann::json&) {}

void FacebookController::facebookListener(const nlohmann::json& event) {
    if (customListener_) customListener_(event);
}

void FacebookController::saveTableFB() {
    const bool saved = context_.storage.saveTable(facebookSettings, shell::kFacebookFile);
    std::cout << (saved ? "true" : "false") << std::endl;
}

void FacebookController::resetTableAccFB() {
    context_.storage.saveTable(nlohmann::json::object(), shell::kFacebookFile);
    facebookSettings = shell::facebookSettingsFor(context_.storage.loadTable(shell::kFacebookFile));
}

void FacebookController::resetTableFB() {
    context_.progress.reset();
    context_.storage.saveTable(nlohmann::json::object(), shell::kFacebookFile);
    facebookSettings = shell::facebookSettingsFor(context_.storage.loadTable(shell::kFacebookFile));
}

}  // namespace online
