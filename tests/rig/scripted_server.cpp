/*
 * Takes each remote call as a request tuple, records it and replies from the script.
 */
#include "scripted_server.h"

#include <cstring>

using namespace corvane;

namespace rig {

ScriptedServer::ScriptedServer() : Service(kServerClass) { set_name(kServerName); }

int32_t ScriptedServer::do_call(const Tuple& request, Tuple& reply, const Tuple& context) {
    (void)context;
    Request r;
    r.class_name = request.class_name().str();
    r.operation = r.class_name.compare(0, std::strlen(kRequestPrefix), kRequestPrefix) == 0
                      ? r.class_name.substr(std::strlen(kRequestPrefix))
                      : r.class_name;
    r.fields = fields_of(request);
    r.values = owned_copy(request);
    // Copied out because r is moved from in the next call, which still needs the name.
    const std::string operation = r.operation;
    const Answer answer = record(operation, std::move(r));
    // Raised after recording, so a test also sees requests that ended in an exception.
    if (answer.raise) corvane::raise(*answer.raise);
    reply = answer.reply;
    return answer.status;
}

}  // namespace rig
