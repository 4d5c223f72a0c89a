// Command: one input line, split into words at spaces. The name is the first
// word; arguments are numbered from 0 after it. Commands whose last argument
// is free text take it with Rest(), which keeps the spaces as typed.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

class Command {
public:
    explicit Command(const std::string& line);

    const std::string& Name() const { return m_name; }
    std::size_t Count() const { return m_args.size(); }
    // Argument i; throws when the line has fewer.
    const std::string& Arg(std::size_t i) const;
    // Argument i to the end of the line, as typed; empty when the line has fewer.
    std::string Rest(std::size_t i) const;
    // Argument i as an integer: decimal, or hexadecimal after 0x, either signed.
    long long Number(std::size_t i) const;

private:
    std::string m_line;
    std::string m_name;
    std::vector<std::string> m_args;
    std::vector<std::size_t> m_starts;  // where each argument begins in m_line
};

// Integer text: decimal or 0x hexadecimal, with an optional minus sign.
// Throws std::invalid_argument naming the text when it is not one.
long long ParseNumber(const std::string& text);
