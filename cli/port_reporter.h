#pragma once

#include "cli/port_result.h"

#include <cstddef>
#include <string>

namespace quarzel::cli
{

// Where a port stands while it updates.
struct PortProgress
{
    std::string Phase;         // the last status line
    int Percent = -1;          // of the bar that moves; -1: none moves
    double KiBPerSecond = 0.0; // while a transfer runs; 0 otherwise
};

// The output of a multi-port run. Every port reports from its own thread; implementations write
// whole lines under one lock, so lines of different ports never mix.
class PortReporter
{
  public:
    virtual ~PortReporter() = default;
    // A status or information line of a port.
    virtual void Line(std::size_t port, const std::string& text) = 0;
    // The port's progress moved (called often; implementations decide how often to draw).
    virtual void Progress(std::size_t port, const PortProgress& progress) = 0;
    // A port's run (or with --repeat: one board) ended.
    virtual void Finished(std::size_t port, const PortResult& result) = 0;
    // Every port is done: leaves the output on a fresh line.
    virtual void Close() = 0;
};

} // namespace quarzel::cli
