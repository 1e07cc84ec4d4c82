// The two records that are read and written whole (the configuration and
// the instrument characteristics), and the get/set flow they share: the
// record as a JSON document, and a file checked, compared with the
// server's record, written and read back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "record_json.h"
#include "session.h"

namespace zelctl {

struct RecordExchange {
    const char* what;  // "configuration"
    const Layout& (*layout)();
    std::size_t size;
    const char* get_export;
    int32_t (*get)(void* record);
    const char* set_export;
    int32_t (*set)(const void* record);
};

const RecordExchange& configuration_exchange();
const RecordExchange& characteristics_exchange();

// Reads the server's record as a document (a session must be open).
json read_document(const RecordExchange& exchange);

struct SetOptions {
    std::string file;
    bool dry_run = false;
};
// Checks the file first (nothing is sent when it does not fit), shows the
// changes, then writes and reads back. Opens its own session.
int set_document(const RecordExchange& exchange, const Target& target, const SetOptions& options);

}  // namespace zelctl
