// The interface records as zelctl sees them: each record a table of its
// fields (name, kind, offset), so that one generic walk turns any record
// into JSON, checks a JSON document against it and fills the record back.
// The field names are the record's own, which are the server's.
#pragma once

#include <cstddef>

#include "zel_dotnet.h"

namespace zelctl {

enum class Kind {
    real,      // double
    integer,   // int32_t
    flag,      // bool
    duration,  // int64_t microseconds; seconds as a decimal in JSON
    date,      // int64_t epoch seconds; ISO 8601 UTC in JSON
    text,      // char*; a JSON string
    record,    // an inline sub-record
    texts,     // char*[capacity]; the list ends at the first null entry
    records,   // sub-record[capacity]; ends at the first null key text
};

struct Layout;

struct Field {
    const char* name;
    Kind kind;
    std::size_t offset;
    const Layout* sub = nullptr;  // record, records: the element's layout
    std::size_t capacity = 0;     // texts, records
    std::size_t stride = 0;       // records: the element's size
};

struct Layout {
    const char* name;
    const Field* fields;
    std::size_t count;

    template <std::size_t N>
    constexpr Layout(const char* n, const Field (&f)[N]) : name(n), fields(f), count(N) {}
    const Field* begin() const { return fields; }
    const Field* end() const { return fields + count; }
};

// The two records that zelctl reads and writes whole.
const Layout& configuration_layout();     // InstrumentConfigurationRecord
const Layout& characteristics_layout();   // InstrumentCharacteristicsRecord

}  // namespace zelctl
