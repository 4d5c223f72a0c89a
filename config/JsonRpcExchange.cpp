/*
 * Bounds the search for a zero byte by the smaller of count and MaxAnswerBytes, so it never reads
 * past either.
 */
#include "config/JsonRpcExchange.h"

#include <algorithm>

std::string AnswerText(const char* received, std::size_t count)
{
    const char* const end = received + std::min(count, MaxAnswerBytes);
    return std::string(received, std::find(received, end, '\0'));
}
