// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <string>

namespace bw {

struct ClockReading {
    std::string date; // the system's short date format
    std::string time; // the system's long time format (hours, minutes and seconds)
};

class Clock {
public:
    virtual ~Clock() = default;
    virtual ClockReading now() const = 0;
    // A clock for waiting: never set back, unrelated to the date.
    virtual std::chrono::steady_clock::time_point steadyNow() const {
        return std::chrono::steady_clock::now();
    }
};

} // namespace bw
