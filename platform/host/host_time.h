// The host's time: a rational number of seconds, numerator and denominator as doubles.
//
// Two times compare by cross-multiplying and flooring: a is before b when they differ and
// floor(a.num * b.den) < floor(b.num * a.den). Plain data.
#pragma once

#include <cmath>

namespace cinema {

struct HostTime {
  double num = 0;
  double den = 1;

  // Seconds as a double; 0 when the denominator is 0.
  double seconds() const { return den == 0 ? 0.0 : num / den; }

  HostTime operator+(const HostTime& o) const { return {num * o.den + o.num * den, den * o.den}; }
  HostTime operator-(const HostTime& o) const { return {num * o.den - o.num * den, den * o.den}; }
  bool operator==(const HostTime& o) const { return num == o.num && den == o.den; }
  bool operator<(const HostTime& o) const { return !(*this == o) && std::floor(num * o.den) < std::floor(o.num * den); }
  bool operator>(const HostTime& o) const { return o < *this; }
  bool operator<=(const HostTime& o) const { return !(o < *this); }
};

// The time of frame `frame` at `fps` frames per second.
inline HostTime frameTime(double frame, double fps) { return {frame, fps}; }

}  // namespace cinema
