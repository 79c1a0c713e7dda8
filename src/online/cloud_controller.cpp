#include "online/cloud_controller.h"

#include "shell/context.h"

namespace online {

CloudController::CloudController(shell::Context& context, FacebookController& facebook)
    : context_(context), facebook_(facebook) {}

void CloudController::load() {
    // The back-end client arrives with the cloud protocol; until then only a host turns it on.
    enabled_ = !context_.config.services.text("cloudHost").empty();
}

// While the client is not there, every request sends nothing; callers that wait for an end hear
// it at once, as when the request is not sent.
void CloudController::sendAnonData() {}
void CloudController::updateDeviceLogin() {}
void CloudController::saveScore(double, double) {}
void CloudController::doPostScore(double, const std::string&, std::function<void()>, double) {}
void CloudController::getScoreFacebook(ScoreListener&) {}
void CloudController::getWorldScore(ScoreListener&) {}

void CloudController::saveDataToServer(UploadParams params) {
    if (params.callFunction) params.callFunction();
}

void CloudController::restoreDataFromServer(RestoreParams) {}
void CloudController::inviteFriends(InviteParams) {}
void CloudController::restoreDataToDevice(const nlohmann::json&) {}
void CloudController::getFacebookProfileByIds(const std::vector<std::string>&,
                                              std::function<void(const nlohmann::json&)>,
                                              std::function<void(const nlohmann::json&)>) {}
void CloudController::saveFacebookProfile(const std::string&, const std::string&) {}

}  // namespace online
