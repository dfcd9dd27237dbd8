#pragma once

// Contracts of our own code (never checks of received bytes: those are
// ordinary failures). MORVIK_ASSERT is active in the Debug and sanitizer
// trees and compiles to nothing in optimised builds (NDEBUG), where its
// condition is not evaluated.

namespace QVG
{

/** Reports a broken contract through the log facility and on the standard
    error, then aborts. Never returns. (Defined with the log facility.) */
[[noreturn]] void ContractFailed(const char* expression, const char* file, int line) noexcept;

} // namespace QVG

#ifdef NDEBUG
#define MORVIK_ASSERT(condition) static_cast<void>(sizeof(static_cast<bool>(condition)))
#else
#define MORVIK_ASSERT(condition) \
    (static_cast<bool>(condition) ? static_cast<void>(0) : ::QVG::ContractFailed(#condition, __FILE__, __LINE__))
#endif
