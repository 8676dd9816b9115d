#pragma once

#include "cli/port_reporter.h"

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace quarzel::cli
{

// Output of a multi-port run that is not a terminal: every line of a port, prefixed with its
// name, written whole under one lock, so a reader can take the lines apart again.
class PrefixedLineWriter : public PortReporter
{
  public:
    PrefixedLineWriter(std::FILE* out, const std::vector<std::string>& ports);

    void Line(std::size_t port, const std::string& text) override;
    void Progress(std::size_t, const PortProgress&) override {}
    void Finished(std::size_t port, const PortResult& result) override;
    void Close() override;

  private:
    std::FILE* m_out;
    std::vector<std::string> m_prefixes;
    std::mutex m_lock;
};

} // namespace quarzel::cli
