// A scripted remote server: a plain service of class
// "com.sarvel.zel.ZELServer" named "zel_server", which the library binds to
// as it would to a remote server. It records every request and answers each
// operation as scripted.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <corvane/corvane.h>

#include "script.h"
#include "tuples.h"

namespace rig {

constexpr const char* kServerClass = "com.sarvel.zel.ZELServer";
constexpr const char* kServerName = "zel_server";
constexpr const char* kRequestPrefix = "com.sarvel.zel.ZELServer.";

// One request as the server received it.
struct Request {
    std::string class_name;          // e.g. "com.sarvel.zel.ZELServer.abort"
    std::string operation;           // the class name without the prefix, e.g. "abort"
    std::vector<FieldInfo> fields;   // in order, with how each was set
    corvane::Tuple values;           // an owned copy of the request
};

// How the server answers one operation: the status and reply fields, or an
// integer exception (as the middleware raises a broken call).
struct Answer {
    int32_t status = 0;
    corvane::Tuple reply;
    std::optional<int> raise;
};

// Operations are scripted by name without the prefix ("abort"); unscripted
// ones answer status 0 and an empty reply.
class ScriptedServer : public corvane::Service, public Script<Request, Answer> {
public:
    ScriptedServer();

    std::vector<Request> requests() const { return received(); }

    int32_t do_call(const corvane::Tuple& request, corvane::Tuple& reply,
                    const corvane::Tuple& context) override;
};

}  // namespace rig
