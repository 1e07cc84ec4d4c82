// The corvane RPC middleware: the whole public interface.
#pragma once

#include "corvane/errors.h"
#include "corvane/export.h"
#include "corvane/service.h"
#include "corvane/tuple.h"
#include "corvane/values.h"
