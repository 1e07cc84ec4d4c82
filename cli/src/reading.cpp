// The run of one reading: start, live progress, detection, the stored
// measure checked to be this run's.
#include "reading.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>

#include "acquisition_time.h"
#include "decisions.h"
#include "failure.h"
#include "interrupt.h"
#include "measure_store.h"
#include "notifications.h"
#include "output.h"
#include "progress.h"
#include "times.h"

namespace zelctl {
namespace {

using Clock = std::chrono::steady_clock;

// Where progress goes: stdout, or stderr when stdout carries JSON.
struct ProgressOut {
    std::FILE* stream;
    bool terminal;
    bool unicode;
    bool err;
    std::string label;
    // True from the first line shown until end_line; while it is false, show draws at once,
    // whatever the interval.
    bool drawn = false;
    Clock::time_point last{};

    void show(const Progress& p, bool force) {
        const Clock::time_point now = Clock::now();
        const auto every = terminal ? std::chrono::milliseconds(100) : std::chrono::milliseconds(1000);
        // Redraws are limited to one in 100 ms on a terminal and one a second elsewhere, so that a
        // log does not fill up. Updates in between are dropped, which is why take_reading forces a
        // last one.
        if (!force && drawn && now - last < every) return;
        last = now;
        if (terminal) {
            // The width is read at every redraw, so that a resized window is followed.
            std::fprintf(stream, "\r\033[K%s", live_line(p, unicode, terminal_columns(err)).c_str());
        } else {
            std::string line = plain_line(p);
            // The label takes the place of the word plain_line begins with: "room 2" gives "room
            // 2: 12.0 s of 30.0 s". The terminal line carries no label.
            if (label != "measure") line = label + line.substr(std::string("measure").size());
            std::fprintf(stream, "%s\n", line.c_str());
        }
        drawn = true;
        std::fflush(stream);
    }
    // Moves off the line being redrawn, so that a message starts on a line of its own. Clearing
    // `drawn` makes a second call in a row write nothing.
    void end_line() {
        if (terminal && drawn) std::fputs("\n", stream);
        drawn = false;
    }
};

MeasureCustomDataRecord custom_data(const ReadingRequest& r) {
    // Zeroed first, so property slots without a text stay null. The names point into the request's
    // own strings, which must live until the start call has returned; properties beyond the
    // record's capacity are left out.
    MeasureCustomDataRecord data{};
    data.sampleType = r.sample_type;
    // The record's texts are only read: the library copies them.
    for (std::size_t i = 0; i < r.properties.size() && i < ZEL_PROPERTY_CAPACITY; ++i)
        data.properties[i].name = const_cast<char*>(r.properties[i].c_str());
    return data;
}

std::string now_iso() { return iso_utc(static_cast<int64_t>(std::time(nullptr))); }

}  // namespace

// Returns 0 when nothing is stored, so that take_reading can use the result as a baseline that any
// positive identifier exceeds.
int32_t newest_measure_id() {
    MeasureSummaryRecord last{};
    if (zel_get_lastMeasure(&last)) return last.id;
    // False for no measure yet as for a failure: the list tells them apart.
    const std::vector<int32_t> ids = last_identifiers(1);
    if (!ids.empty())
        throw Failure(exit_failed, "could not find the newest stored measure (zel_get_lastMeasure returned false, "
                                   "while getLastMeasures lists measure " + std::to_string(ids[0]) + ")");
    return 0;
}

// Picks the lowest identifier above the baseline among the last 100, not the newest: with baseline
// 41 and 44, 43, 42 listed, it fetches 42. Later measures by other clients thus do not displace
// this run's. It relies on identifiers growing, and 0 stands for none found yet.
Measure first_measure_after(int32_t baseline) {
    int32_t first = 0;
    for (int32_t id : last_identifiers(100))
        if (id > baseline && (first == 0 || id < first)) first = id;
    if (first == 0)
        throw Failure(exit_failed, "the server stored no measure for this run (its newest is still measure " +
                                       std::to_string(baseline) + "); nothing was saved");
    return fetch_measure(first);
}

Reading take_reading(const ReadingRequest& request) {
    Reading reading;
    Progress progress;
    progress.total = acquisition_seconds();
    reading.settings = detection_settings();
    // Read before the start: taken later, the baseline could already include this run's measure,
    // and first_measure_after would pass over it.
    const int32_t baseline = newest_measure_id();

    // Cleared before the start and not after it, since clearing later could drop the run's first
    // spectrum or even its result.
    clear_events();
    // A start supplied by the caller replaces zel_start_measure; the custom data and auto_stop are
    // then not passed on here.
    if (request.start)
        request.start();
    else
        expect_zero("zel_start_measure", zel_start_measure(custom_data(request), request.auto_stop),
                    "start the measure");

#ifdef _WIN32
    const bool unicode = false;
#else
    const bool unicode = true;
#endif
    const bool to_err = request.progress_to_stderr;
    ProgressOut out{to_err ? stderr : stdout, is_terminal(to_err), unicode, to_err, request.label};
    // The last sign of life, from which the timeout counts. Spectra and a stop request renew it,
    // whereas status events do not, so a server that sends only statuses still runs into the
    // timeout.
    Clock::time_point heard = Clock::now();
    int handled_interrupts = interrupts();
    bool stop_requested = false;
    bool began = false;         // a spectrum has come since the start was accepted
    int64_t run_start = 0;      // the run's start date, from its spectra
    Event event;
    for (bool done = false; !done;) {
        const int interrupts_now = interrupts();
        // The first Ctrl-C asks for a stop and the loop goes on waiting, because the shortened
        // measure still brings a result. One that comes after that aborts and throws. Presses
        // between two passes count as one, since the whole new count is marked as handled.
        if (interrupts_now > handled_interrupts) {
            handled_interrupts = interrupts_now;
            out.end_line();
            if (!stop_requested) {
                std::fprintf(stderr, "zelctl: stopping the measure (Ctrl-C again to abort it)\n");
                expect_zero("zel_request_stop_measure", zel_request_stop_measure(), "stop the measure");
                stop_requested = true;
                heard = Clock::now();
            } else {
                expect_done("zel_abort", zel_abort(), "abort the measure");
                throw Failure(exit_interrupted, "measure aborted");
            }
        }
        // The short wait bounds how late an interrupt or the timeout is noticed when no events
        // come.
        const bool got = next_event(event, std::chrono::milliseconds(100));
        const Clock::time_point now = Clock::now();
        if (std::chrono::duration<double>(now - heard).count() > request.timeout) {
            out.end_line();
            throw Failure(exit_timeout, "no spectrum or result from the server for " +
                                            std::to_string(int(request.timeout)) + " s: " +
                                            (began ? "the measure's result never came" : "the measure never began"));
        }
        if (!got) continue;
        // Only the run's own notifications count: statuses keep coming when a
        // measure was aborted elsewhere and no result will follow, and a
        // result that comes before any spectrum of this run is an earlier
        // run's, notified late.
        if (auto* s = std::get_if<SpectrumEvent>(&event)) {
            heard = now;
            began = true;
            run_start = s->information.startDate;
            progress.elapsed = seconds_of(s->information.duration);
            progress.counts = total_counts(s->data);
            progress.estimate = running_estimate(s->data, s->information, reading.settings);
            // The spectrum is moved out last, after the counts and the estimate have been computed
            // from it.
            progress.spectrum = std::move(s->data);
            out.show(progress, false);
        } else if (std::get_if<DetectionEvent>(&event) && began) {
            heard = now;
            done = true;
        }
    }
    // Forced, so that the final line shows the last spectrum even if the interval held it back.
    // Nothing is printed if no line was drawn.
    if (out.drawn) out.show(progress, true);
    out.end_line();

    reading.measure = first_measure_after(baseline);
    // An identifier above the baseline does not prove whose measure it is, as another client may
    // have stored one in between. The start date seen in this run's spectra settles it.
    if (reading.measure.information.startDate != run_start)
        throw Failure(exit_failed, "measure " + std::to_string(reading.measure.id) + " started at " +
                                       iso_utc(reading.measure.information.startDate) +
                                       ", not at this run's start " + iso_utc(run_start) +
                                       ": another client's run; nothing was saved");
    reading.interrupted = stop_requested;
    return reading;
}

// The values come from the stored measure, not from the live progress, and the threshold and
// confidence from the settings read before the start. A spectrum file that cannot be written costs
// only the file: the entry is still returned.
JournalEntry journal_entry(const std::string& kind, const Reading& reading, const ReadingRequest& request,
                           const Target& target, const std::string& journal) {
    const Measure& m = reading.measure;
    JournalEntry e;
    e.recorded = now_iso();
    e.kind = kind;
    e.id = m.id;
    // entry_of in the measures command compares this very text with iso_utc of the stored start,
    // so a change of format here would break the join with the journal.
    e.start = iso_utc(m.information.startDate);
    e.liveTime = seconds_of(m.information.liveTime);
    e.realTime = seconds_of(m.information.duration);
    e.value = m.detection.value;
    e.sigma = m.detection.sigma;
    e.decision = m.detection.decision;
    e.decisionName = decision_name(m.detection.decision);
    e.threshold = reading.settings.threshold;
    e.confidence = reading.settings.confidence;
    e.sampleType = request.sample_type;
    e.properties = request.properties;
    e.commandLine = command_line();
    e.server = target.host + ":" + std::to_string(target.port);
    e.evChannel = m.information.evChannel;
    e.offset = m.information.offset;
    std::string stamp = e.start;  // 2026-03-01T08:00:00Z -> 20260301T080000Z, a name on every system
    stamp.erase(std::remove_if(stamp.begin(), stamp.end(), [](char c) { return c == '-' || c == ':'; }), stamp.end());
    // The identifier keeps apart two measures that began in the same second. The name is relative
    // to the journal's folder, and the entry stores it that way.
    const std::string name = "spectra/" + stamp + "-" + std::to_string(m.id) + ".msa";
    try {
        make_parent_folders(journal_folder(journal) + name);
        write_text_file(journal_folder(journal) + name, spectrum_msa(m));
        // Set only once the file has been written, so an entry does not name a spectrum whose
        // writing failed.
        e.spectrumFile = name;
    } catch (const Failure& f) {
        std::fprintf(stderr, "zelctl: warning: %s; the journal keeps the reading without its spectrum\n", f.what());
    }
    return e;
}

}  // namespace zelctl
