// Exact rational stepping for scan conversion: a value moved from `from` toward `to` in a fixed
// number of steps, as quotient, remainder and error term, so that after k steps it equals
// from + k * (to - from) / steps truncated toward zero and never passes the exact line.
//
// Precision budget: every quantity stepped here is small. Screen coordinates are clamped to the
// frame, texture coordinates to +-kCoordinateLimit and shading values to a few million before they
// reach a stepper, so deltas and the error products below stay far inside 32 bits. The arithmetic
// that multiplies by a step count is done in 64 bits anyway.
#pragma once

#include <cassert>
#include <cstdint>
#include <cstdlib>

namespace gyrovue::render {

// Texture coordinates beyond this are clamped before stepping; no texture comes near it.
inline constexpr std::int32_t kCoordinateLimit = 1 << 24;

struct Stepper {
  std::int32_t Value = 0;
  std::int32_t Step = 0;       // delta / steps, truncated toward zero
  std::int32_t Remainder = 0;  // |delta| mod steps
  std::int32_t Error = 0;      // 0 <= Error < Divisor
  std::int32_t Divisor = 0;    // number of steps, 0 for a zero-length run
  std::int32_t Sign = 0;       // +1, -1, or 0 when there are no steps

  void Clear() { *this = Stepper{}; }

  void StartStepper(std::int32_t from, std::int32_t to, std::int32_t steps) {
    Value = from;
    StartDelta(Narrow(std::int64_t{to} - from), steps);
  }

  void StartDelta(std::int32_t delta, std::int32_t steps) {
    assert(steps >= 0);
    Divisor = steps;
    Error = 0;
    if (steps <= 0) {
      Step = delta;
      Remainder = 0;
      Sign = 0;
      return;
    }
    // The remainder of the truncated quotient has the magnitude of |delta| mod steps, so one
    // 32-bit division gives both; edges are started several times per polygon.
    Step = delta / steps;
    const std::int32_t rest = delta % steps;
    Remainder = rest < 0 ? -rest : rest;
    Sign = delta < 0 ? -1 : 1;
  }

  void Advance() {
    Value += Step;
    Error += Remainder;
    if (Error >= Divisor) {
      Value += Sign;
      Error -= Divisor;
    }
  }

  // The Value one Advance would give, without PeekAhead's division.
  std::int64_t ValueAfterAdvance() const {
    const bool carry = std::int64_t{Error} + Remainder >= Divisor;
    return std::int64_t{Value} + Step + (carry ? Sign : 0);
  }

  void SkipSteps(std::int32_t k) {
    if (Divisor <= 0) return;
    const std::int64_t t = std::int64_t{Remainder} * k + Error;
    Value = Narrow(Value + (t / Divisor) * Sign + std::int64_t{Step} * k);
    Error = static_cast<std::int32_t>(t % Divisor);
  }

  // The Value that k calls of Advance would give; the state is unchanged.
  std::int32_t PeekAhead(std::int32_t k) const {
    if (Divisor <= 0) return Value;
    const std::int64_t t = std::int64_t{Remainder} * k + Error;
    return Narrow(Value + (t / Divisor) * Sign + std::int64_t{Step} * k);
  }

 private:
  static std::int32_t Narrow(std::int64_t v) {
    assert(v >= INT32_MIN && v <= INT32_MAX);
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<std::int32_t>(v);
  }
};

}  // namespace gyrovue::render
