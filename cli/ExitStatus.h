// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// What qelvo-cli ends with; --help and the man page list the same.
namespace ExitStatus {
inline constexpr int Success = 0;
inline constexpr int CalibrationFailed = 1; // the instrument reported the calibration failed
inline constexpr int Usage = 2;             // the command line, a value, or a point the instrument does not await
inline constexpr int PortUnusable = 3;      // cannot be opened, or went away during the run
inline constexpr int NoHandshake = 4;
inline constexpr int Timeout = 5;
inline constexpr int PortBusy = 6; // another program holds the port
inline constexpr int OutputFailed = 7; // standard output cannot be written (a full disk)
inline constexpr int FileUnusable = 8; // report: the journal cannot be read, or the record's file cannot be written
inline constexpr int NoPdfModule = 9;  // report --format pdf: the record's module is missing or cannot be loaded
// A stop signal: 128 and its number, 130 for SIGINT, 143 for SIGTERM.
inline constexpr int SignalBase = 128;
// Standard output closed (EPIPE): as SIGPIPE would end a program.
inline constexpr int OutputClosed = SignalBase + 13;
} // namespace ExitStatus
