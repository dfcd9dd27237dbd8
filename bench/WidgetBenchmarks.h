#pragma once

#include <vector>

/** Prints `name` with the median and 99th percentile of `milliseconds` (sorted in place). */
void ReportTimes(const char* name, std::vector<double>& milliseconds);

/** Drag steps and snap frames of 200 settings-like rows in a 1200 x 753 swipe container. */
void RunSwipeBenchmark();
