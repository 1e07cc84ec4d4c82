// The host's side of records the library fills: the texts it hands over,
// freed with the test's record.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "zel_dotnet.h"
#include "zel_winrt.h"

namespace simtest {

// A record filled by the library, whose caller texts it frees.
template <class R>
struct Filled {
    R r{};
    std::vector<char*> texts;  // every text pointer to free
    ~Filled() {
        for (char* t : texts) CoTaskMemFree(t);
    }
};

inline std::string text(const char* t) { return t ? t : ""; }

void collect_texts(Filled<InstrumentCharacteristicsRecord>& c);
void collect_texts(Filled<InstrumentConfigurationRecord>& c);

}  // namespace simtest
