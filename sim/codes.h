// The codes zel-sim answers with: the statuses of its operations, the
// decisions of its detection results and the instrument status of its
// status notifications. Tests that drive the simulator include this header.
#pragma once

#include <cstdint>

namespace zelsim {

// Statuses of the server's operations.
constexpr int32_t kDone = 1;          // the operation did what it was asked
// kRefused: a run is already going, or none is; an observer's host that is
// not the caller; an observer another caller registered; the "status" fault.
constexpr int32_t kRefused = -1;
constexpr int32_t kUnknownId = -2;    // no stored measure has that identifier (or none is stored)
constexpr int32_t kBadRequest = -3;   // an argument of the wrong type or out of range

// Decisions of a detection result, against the configured lead threshold at
// the configured confidence.
constexpr int32_t kNegative = 0;
constexpr int32_t kPositive = 1;
constexpr int32_t kInconclusive = 2;

// Decisions of an accuracy check's result: its value against the check
// sample's, within the tolerance.
constexpr int32_t kCheckFailed = 0;
constexpr int32_t kCheckPassed = 1;
constexpr int32_t kCheckInconclusive = 2;

// "status" of a status notification.
constexpr int32_t kIdle = 0;
constexpr int32_t kAcquiring = 1;

}  // namespace zelsim
