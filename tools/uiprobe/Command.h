// Command: one input line, split into words at spaces. The name is the first
// word; arguments are numbered from 0 after it. Commands whose last argument
// is free text take it with rest(), which keeps the spaces as typed.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

class Command {
public:
    explicit Command(const std::string& line);

    const std::string& name() const { return name_; }
    std::size_t count() const { return args_.size(); }
    // Argument i; throws when the line has fewer.
    const std::string& arg(std::size_t i) const;
    // Argument i to the end of the line, as typed; empty when the line has fewer.
    std::string rest(std::size_t i) const;
    // Argument i as an integer: decimal, or hexadecimal after 0x, either signed.
    long long number(std::size_t i) const;

private:
    std::string line_;
    std::string name_;
    std::vector<std::string> args_;
    std::vector<std::size_t> starts_;  // where each argument begins in line_
};

// Integer text: decimal or 0x hexadecimal, with an optional minus sign.
// Throws std::invalid_argument naming the text when it is not one.
long long parseNumber(const std::string& text);
