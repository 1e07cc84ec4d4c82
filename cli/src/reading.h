// One reading: a measure started, followed from its notifications to its
// detection, and the stored measure that is this run's. A run is taken as
// ours only when the server accepted our start and stored a measure newer
// than the newest one before it; anything else is a Failure, never another
// run's result. `measure` and `check` share it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "estimate.h"
#include "journal.h"
#include "session.h"
#include "spectrum.h"

namespace zelctl {

struct ReadingRequest {
    int sample_type = 0;
    std::vector<std::string> properties;
    bool auto_stop = false;
    bool progress_to_stderr = false;  // stdout carries JSON
    double timeout = 30;              // seconds without a spectrum or the result
    std::string label = "measure";    // what the plain progress lines say
    // Starts the run; Failure when the server does not accept it. Empty: a
    // measure of sample_type and properties (zel_start_measure).
    std::function<void()> start;
};

struct Reading {
    Measure measure;
    DetectionSettings settings;
    bool interrupted = false;  // stopped by Ctrl-C; its result kept
};

// The newest stored measure's identifier, 0 when there is none.
int32_t newest_measure_id();
// The oldest stored measure newer than `baseline`; Failure when there is none.
Measure first_measure_after(int32_t baseline);

// Makes the reading on a session whose observer is registered. A second
// Ctrl-C aborts the run and throws Failure (exit 130).
Reading take_reading(const ReadingRequest& request);

// A journal entry of a reading ("measure", "check-reading", ...), its
// spectrum saved beside the journal first (a spectrum that cannot be saved
// is warned of and left out; the reading is still journaled).
JournalEntry journal_entry(const std::string& kind, const Reading& reading, const ReadingRequest& request,
                           const Target& target, const std::string& journal);

}  // namespace zelctl
