#pragma once

#include <cstdint>

namespace QVNS
{

/** The statuses that asynchronous requests report: the first 32-bit value
    after the request's IAsync in every result callback. */
using AsyncStatus = uint32_t;

constexpr AsyncStatus kAsyncStatusItem = 2;                  ///< one item of a list
constexpr AsyncStatus kAsyncStatusEnd = 128;                 ///< end, or nothing (more) found
constexpr AsyncStatus kAsyncStatusFound = 129;               ///< value or device found
constexpr AsyncStatus kAsyncStatusSessionClosed = 130;       ///< smart-connect session closed without an answer
constexpr AsyncStatus kAsyncStatusMoreMayFollow = 131;       ///< more items may follow
constexpr AsyncStatus kAsyncStatusFailed = 132;              ///< failed or cancelled
constexpr AsyncStatus kAsyncStatusFoundAfterResend = 133;    ///< device found after a resend
constexpr AsyncStatus kAsyncStatusEndAfterResend = 134;      ///< search ended after a resend
constexpr AsyncStatus kAsyncStatusTimedOut = 135;            ///< no answer within the retry scheme

} // namespace QVNS
