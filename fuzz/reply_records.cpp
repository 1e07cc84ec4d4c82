// Fuzz target: the server's reply read into every record kind, through the
// exports. The first byte picks the reading export (and, for
// getLastMeasures, the count); the rest is a Reply payload whose status and
// reply tuple an in-process "zel_server" answers with. Each record sits in a
// heap block that ends where the record ends, filled with a pattern first:
// the sanitizers catch any byte written past it, the gaps and the
// acquisition's unexchanged bytes must keep the pattern, every text handed
// over must be a NUL-terminated block, and all of them are freed (the leak
// check catches any the library kept or lost).
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include <corvane/corvane.h>

#include "codec.h"
#include "harness.h"
#include "record_gaps.h"
#include "zel_dotnet.h"
#include "zel_winrt.h"

using namespace corvane;

namespace {

constexpr unsigned char kPattern = 0xA5;

// Answers every operation with the current input's status and reply.
class ReplyServer : public Service {
public:
    ReplyServer() : Service("com.sarvel.zel.ZELServer") { set_name("zel_server"); }
    int32_t do_call(const Tuple&, Tuple& reply, const Tuple&) override {
        reply = answer;
        return status;
    }
    Tuple answer;
    int32_t status = 0;
};

ReplyServer& server() {
    static ReplyServer* s = [] {
        zel_disconnect();  // starts the middleware
        auto* made = new ReplyServer();
        made->attach();  // kept for the whole run
        fuzz::require(made->publish(ServiceManager::auto_create()) == 0, "the server is not published");
        const std::string port = std::to_string(fuzz::open_loopback_endpoint());
        fuzz::require(zel_connect("127.0.0.1", port.c_str()) == 0, "the server is not bound");
        return made;
    }();
    return *s;
}

// A record of `count` elements of T in a block of exactly that size.
template <class T>
struct Block {
    explicit Block(std::size_t count = 1) : size(count * sizeof(T)), bytes(new unsigned char[size]) {
        std::memset(bytes.get(), kPattern, size);
    }
    T* get() { return reinterpret_cast<T*>(bytes.get()); }
    std::size_t size;
    std::unique_ptr<unsigned char[]> bytes;
};

// A text field still holding the pattern was not written; any other value
// is a caller text, which must end within its block. Freed here.
void take_text(char* text) {
    char* untouched;
    std::memset(static_cast<void*>(&untouched), kPattern, sizeof untouched);
    if (text == untouched) return;
    fuzz::require(text != nullptr, "a text field set to null");
    (void)std::strlen(text);
    CoTaskMemFree(text);
}

void require_gaps(const unsigned char* record, const std::vector<rig::Span>& gaps) {
    fuzz::require(rig::changed_bytes(record, gaps, kPattern).empty(), "a gap or unexchanged byte was written");
}

void characteristics(unsigned) {
    Block<InstrumentCharacteristicsRecord> b;
    const int32_t r = zel_get_characteristics(b.get());
    // 0, 2, or the server's own negative status.
    fuzz::require(r == 0 || r == 2 || r < 0, "zel_get_characteristics answered an undocumented result");
    require_gaps(b.bytes.get(), rig::characteristics_gaps());
    InstrumentCharacteristicsRecord& c = *b.get();
    take_text(c.dppSerialNumber);
    take_text(c.serialNumber);
    take_text(c.sourceSupplier);
    for (VersionRecord& v : c.versions) {
        take_text(v.componentName);
        take_text(v.version);
    }
}

void configuration(unsigned) {
    Block<InstrumentConfigurationRecord> b;
    const int32_t r = zel_get_configuration(b.get());
    // 0, 2, or the server's own negative status (the record still filled).
    fuzz::require(r == 0 || r == 2 || r < 0, "zel_get_configuration answered an undocumented result");
    require_gaps(b.bytes.get(), rig::configuration_gaps());
    InstrumentConfigurationRecord& c = *b.get();
    for (char*& text : c.dpp.amptekConfig) take_text(text);
    for (DataSetConfigurationRecord& d : c.storage.dataSets) take_text(d.name);
}

void measure(unsigned) {
    Block<MeasureDetailRecord> b;
    (void)zel_get_measure(42, b.get());
    require_gaps(b.bytes.get(), rig::measure_detail_gaps());
}

void last_measure(unsigned) {
    Block<MeasureSummaryRecord> b;
    (void)zel_get_lastMeasure(b.get());
}

// count from -1 to 7; the block holds exactly max(count, 0) identifiers.
void last_measures(unsigned arg) {
    const int32_t count = static_cast<int32_t>(arg % 9) - 1;
    Block<MeasureSummaryRecord> b(count > 0 ? static_cast<std::size_t>(count) : 0);
    (void)getLastMeasures(count, b.get());
}

void (*const kReaders[])(unsigned) = {characteristics, configuration, measure, last_measure, last_measures};
constexpr unsigned kReaderCount = sizeof kReaders / sizeof kReaders[0];

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    ReplyServer& s = server();
    const net::Decoded d = net::decode(data + 1, size - 1);
    if (d.error != net::Error::None) return 0;
    s.answer = d.message.reply;
    s.status = d.message.status;
    kReaders[data[0] % kReaderCount](data[0] / kReaderCount);
    s.answer.clear();
    return 0;
}
