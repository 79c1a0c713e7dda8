#include "online/usage_events.h"

#include "shell/context.h"

namespace online {

UsageEvents::UsageEvents(shell::Context& context) : context_(context) {}

bool UsageEvents::enabled() const {
    return !context_.config.services.text("usageHost").empty();
}

void UsageEvents::send(std::string_view) {
    if (!enabled()) return;
    // The post itself comes with the usage-events issue.
}

}  // namespace online
