#pragma once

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
};

} // namespace bw
