// The results' Share button: the score as the dialog shows it goes to the cloud back end, which
// posts it to the player's Facebook feed ("I just scored S points in Tumblet", no bonus). Without
// a stored token a login comes first, and the post follows once its profile is stored. With no
// back end configured the button does nothing.
#pragma once

#include <string>
#include <string_view>

namespace online {

class FacebookController;
class CloudController;

class ScoreShare {
  public:
    ScoreShare(FacebookController& facebook, CloudController& cloud)
        : facebook_(facebook), cloud_(cloud) {}

    // `scoreText` is the dialog's text, commas included.
    void share(std::string_view scoreText);

    static std::string messageFor(std::string_view scoreText);
    // The number the text shows: its digits, the commas left out.
    static double scoreOf(std::string_view scoreText);

  private:
    void post(double score, const std::string& message);

    FacebookController& facebook_;
    CloudController& cloud_;
};

}  // namespace online
