#include "Command.h"

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

Command::Command(const std::string& line) : line_(line)
{
    std::size_t pos = 0;
    bool first = true;
    while (pos < line_.size()) {
        if (line_[pos] == ' ' || line_[pos] == '\t') {
            ++pos;
            continue;
        }
        std::size_t end = pos;
        while (end < line_.size() && line_[end] != ' ' && line_[end] != '\t')
            ++end;
        std::string word = line_.substr(pos, end - pos);
        if (first) {
            name_ = std::move(word);
            first = false;
        } else {
            args_.push_back(std::move(word));
            starts_.push_back(pos);
        }
        pos = end;
    }
}

const std::string& Command::arg(std::size_t i) const
{
    if (i >= args_.size())
        throw std::invalid_argument(name_ + ": missing argument " + std::to_string(i + 1));
    return args_[i];
}

std::string Command::rest(std::size_t i) const
{
    if (i >= args_.size())
        return std::string();
    return line_.substr(starts_[i]);
}

long long Command::number(std::size_t i) const
{
    return parseNumber(arg(i));
}

long long parseNumber(const std::string& text)
{
    std::size_t pos = 0;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '-' || text[pos] == '+'))
        negative = text[pos++] == '-';
    int base = 10;
    if (text.compare(pos, 2, "0x") == 0 || text.compare(pos, 2, "0X") == 0) {
        base = 16;
        pos += 2;
    }
    const char* digits = text.c_str() + pos;
    char* end = nullptr;
    errno = 0;
    const unsigned long long magnitude = std::strtoull(digits, &end, base);
    if (*digits == '\0' || *digits == '-' || *digits == '+' || *end != '\0' || errno == ERANGE)
        throw std::invalid_argument("not a number: " + text);
    const long long value = static_cast<long long>(magnitude);
    return negative ? -value : value;
}
