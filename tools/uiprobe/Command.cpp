/*
 * Splits an input line into a name and arguments, and turns argument text into integers. The
 * constructor does all the splitting; the accessors then work on the stored words, and Rest goes
 * back to the stored line through the recorded offsets.
 */
#include "Command.h"

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

Command::Command(const std::string& line) : m_line(line)
{
    std::size_t pos = 0;
    bool first = true;
    while (pos < m_line.size()) {
        if (m_line[pos] == ' ' || m_line[pos] == '\t') {
            ++pos;
            continue;
        }
        std::size_t end = pos;
        while (end < m_line.size() && m_line[end] != ' ' && m_line[end] != '\t')
            ++end;
        std::string word = m_line.substr(pos, end - pos);
        if (first) {
            m_name = std::move(word);
            first = false;
        } else {
            m_args.push_back(std::move(word));
            // Kept in step with m_args, so one index fits both.
            m_starts.push_back(pos);
        }
        pos = end;
    }
}

const std::string& Command::Arg(std::size_t i) const
{
    // Arguments are numbered from 0 but reported from 1.
    if (i >= m_args.size())
        throw std::invalid_argument(m_name + ": missing argument " + std::to_string(i + 1));
    return m_args[i];
}

std::string Command::Rest(std::size_t i) const
{
    if (i >= m_args.size())
        return std::string();
    // For "settext 5 7 a  b", Rest(2) gives "a  b" with both spaces.
    return m_line.substr(m_starts[i]);
}

long long Command::Number(std::size_t i) const
{
    return ParseNumber(Arg(i));
}

long long ParseNumber(const std::string& text)
{
    std::size_t pos = 0;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '-' || text[pos] == '+'))
        negative = text[pos++] == '-';
    int base = 10;
    // "-0x10" has its sign taken off first, then the prefix, leaving "10" in base 16 and the
    // result -16. Without a prefix the base is fixed at 10, so "010" is ten, not octal.
    if (text.compare(pos, 2, "0x") == 0 || text.compare(pos, 2, "0X") == 0) {
        base = 16;
        pos += 2;
    }
    const char* digits = text.c_str() + pos;
    char* end = nullptr;
    // strtoull sets errno only on failure, so an old value would look like an overflow.
    errno = 0;
    const unsigned long long magnitude = std::strtoull(digits, &end, base);
    // strtoull would accept a sign of its own, so a second one as in "--5" is refused here, as are
    // missing digits and trailing characters.
    if (*digits == '\0' || *digits == '-' || *digits == '+' || *end != '\0' || errno == ERANGE)
        throw std::invalid_argument("not a number: " + text);
    const long long value = static_cast<long long>(magnitude);
    return negative ? -value : value;
}
