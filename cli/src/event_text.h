// One notification on one line, as text or as a JSON object (`watch`).
#pragma once

#include <string>

#include "notifications.h"
#include "record_json.h"

namespace zelctl {

std::string event_line(const Event& event);
json event_json(const Event& event);

}  // namespace zelctl
