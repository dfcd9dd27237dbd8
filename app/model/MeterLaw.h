#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

/** A function given by points and linear between them, in 32-bit integer
    arithmetic. Serves the meter law: linear 16-bit levels to hundredths of a
    decibel. Not thread-safe while points are added; Map is const. */
class PiecewiseLinearMap
{
  public:
    /** Appends a point; x values must rise in the order they are added. */
    void AddPoint(int32_t x, int32_t y);

    /** The y for x: the first y at or below the first x (0 for an empty map),
        the last y at or above the last x, else linear between the two
        neighbouring points, the product taken first and the quotient
        truncated toward zero. Any thread. */
    int32_t Map(int32_t x) const noexcept;

    size_t GetNumPoints() const noexcept { return xs_.size(); }

  private:
    std::vector<int32_t> xs_;
    std::vector<int32_t> ys_;
};

/** The recorder's meter law: 0..65535 linear to -6400..0 hundredths of a dB. */
PiecewiseLinearMap MakeMeterLaw();
