#include "scripted_server.h"

#include <cstring>

using namespace corvane;

namespace rig {

ScriptedServer::ScriptedServer() : Service(kServerClass) { set_name(kServerName); }

void ScriptedServer::script(const std::string& operation, Answer answer) {
    std::lock_guard<std::mutex> g(lock_);
    answers_[operation] = std::move(answer);
}

std::vector<Request> ScriptedServer::requests() const {
    std::lock_guard<std::mutex> g(lock_);
    return requests_;
}

void ScriptedServer::forget() {
    std::lock_guard<std::mutex> g(lock_);
    requests_.clear();
    answers_.clear();
}

int32_t ScriptedServer::do_call(const Tuple& request, Tuple& reply, const Tuple& context) {
    (void)context;
    Request r;
    r.class_name = request.class_name().str();
    r.operation = r.class_name.compare(0, std::strlen(kRequestPrefix), kRequestPrefix) == 0
                      ? r.class_name.substr(std::strlen(kRequestPrefix))
                      : r.class_name;
    r.fields = fields_of(request);
    r.values = owned_copy(request);
    Answer answer;
    {
        std::lock_guard<std::mutex> g(lock_);
        requests_.push_back(r);
        auto it = answers_.find(r.operation);
        if (it != answers_.end()) answer = it->second;
    }
    if (answer.raise) corvane::raise(*answer.raise);
    reply = answer.reply;
    return answer.status;
}

}  // namespace rig
