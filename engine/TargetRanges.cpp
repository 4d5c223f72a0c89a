/*
 * Parses target texts into ranges and turns these into the addresses to ask. ParseTargetRange
 * picks the form by its separator, and ParseTargetsText applies it line by line. AskedCount and
 * SpreadOrder both build on AskedSpans, which takes out the skipped addresses and merges overlaps,
 * so the count checked by TargetLimitError equals the length of the order. Check the limit before
 * calling SpreadOrder, because it holds each address in memory.
 */
#include "engine/TargetRanges.h"

#include "discovery/Ipv4Address.h"
#include "discovery/Ipv4Subnet.h"
#include "engine/ValueText.h"

#include <algorithm>

namespace {

// An interval of host-order addresses, both ends included.
struct Span {
    uint32_t first;
    uint32_t last;
};

// Never asked, in address order: 0.0.0.0, loopback, multicast, and the
// limited broadcast.
const Span SkippedSpans[] = {
    {0x00000000u, 0x00000000u},
    {0x7f000000u, 0x7fffffffu},
    {0xe0000000u, 0xefffffffu},
    {0xffffffffu, 0xffffffffu},
};

std::optional<uint32_t> HostOrderOf(const std::string& text)
{
    // Host order makes comparing and adding follow the order of the addresses, which the masks and
    // spans below rely on.
    const std::optional<uint32_t> value = ParseDottedText(text.c_str());
    if (!value)
        return std::nullopt;
    return HostOrder(*value);
}

std::optional<TargetRange> ParseBlock(const std::string& text, std::size_t slash, std::string& error)
{
    const std::optional<uint32_t> address = HostOrderOf(text.substr(0, slash));
    // Two digits at most and no leading zero, so /022 and /08 are refused.
    const std::optional<unsigned> prefix = ParseNumber(text.substr(slash + 1), 2);
    if (!address || !prefix || *prefix > 32) {
        error = "The target " + Quoted(text) + " is not a CIDR block (10.20.0.0/22): an address, /, and a prefix "
                "length from 0 to 32.";
        return std::nullopt;
    }
    // Prefix 0 has its own case because shifting a 32-bit value by 32 is undefined. For /22 the
    // mask is ~0 << 10, which is 0xfffffc00.
    const uint32_t mask = *prefix == 0 ? 0 : ~uint32_t{0} << (32 - *prefix);
    if ((*address & ~mask) != 0) {
        error = "The target " + Quoted(text) + " has bits set after its prefix; its block starts at " +
                DottedText(NetworkOrder(*address & mask)) + ".";
        return std::nullopt;
    }
    return TargetRange{*address, *address | ~mask, *prefix <= 30};
}

std::optional<TargetRange> ParseSpan(const std::string& text, std::size_t dash, std::string& error)
{
    const std::optional<uint32_t> first = HostOrderOf(text.substr(0, dash));
    const std::optional<uint32_t> last = HostOrderOf(text.substr(dash + 1));
    if (!first || !last) {
        error = "The target " + Quoted(text) + " is not a range of two addresses (10.20.0.10-10.20.0.99).";
        return std::nullopt;
    }
    if (*first > *last) {
        error = "The range " + Quoted(text) + " ends before it starts.";
        return std::nullopt;
    }
    return TargetRange{*first, *last, false};
}

// `span` without the addresses of `skipped` (in address order, disjoint).
std::vector<Span> Without(Span span, const std::vector<Span>& skipped)
{
    std::vector<Span> left;
    uint64_t from = span.first;
    for (const Span& skip : skipped) {
        if (skip.last < from || skip.first > span.last)
            continue;
        // skip.first is above `from` and so at least 1, which keeps skip.first - 1 from wrapping.
        if (skip.first > from)
            left.push_back({static_cast<uint32_t>(from), skip.first - 1});
        from = uint64_t{skip.last} + 1;
    }
    if (from <= span.last)
        left.push_back({static_cast<uint32_t>(from), span.last});
    return left;
}

// The spans every range asks, merged: in address order and disjoint.
std::vector<Span> AskedSpans(const std::vector<TargetRange>& ranges)
{
    std::vector<Span> spans;
    for (const TargetRange& range : ranges) {
        std::vector<Span> skipped(std::begin(SkippedSpans), std::end(SkippedSpans));
        if (range.block) {
            skipped.push_back({range.first, range.first});
            skipped.push_back({range.last, range.last});
            std::sort(skipped.begin(), skipped.end(), [](const Span& a, const Span& b) { return a.first < b.first; });
        }
        for (const Span& span : Without({range.first, range.last}, skipped))
            spans.push_back(span);
    }
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.first < b.first; });
    std::vector<Span> merged;
    for (const Span& span : spans) {
        // The + 1 joins neighbours too: .10-.20 and .21-.30 become .10-.30. The maximum is needed
        // because a later span may end inside the one before it.
        if (!merged.empty() && uint64_t{merged.back().last} + 1 >= span.first)
            merged.back().last = std::max(merged.back().last, span.last);
        else
            merged.push_back(span);
    }
    return merged;
}

// Euclid's algorithm; a result of 1 means that the two share no factor.
uint64_t GreatestCommonDivisor(uint64_t a, uint64_t b)
{
    while (b != 0) {
        const uint64_t rest = a % b;
        a = b;
        b = rest;
    }
    return a;
}

// A step through `count` positions that visits each once and lands far
// from the last: the coprime nearest to the golden section of `count`.
uint64_t SpreadStep(uint64_t count)
{
    if (count < 3)
        return 1;
    // For 254 addresses the start is 156, which shares the factor 2 with 254; at distance 1, 157
    // is coprime and is taken.
    const uint64_t start = count * 618 / 1000;
    for (uint64_t distance = 0;; ++distance) {
        for (const uint64_t step : {start + distance, start - distance}) {
            // Steps of 1 and count - 1 would walk from neighbour to neighbour. The upper bound
            // also rejects start - distance once it wraps below zero.
            if (step > 1 && step < count - 1 && GreatestCommonDivisor(step, count) == 1)
                return step;
        }
        // Both directions are used up, as with 4 or 6 addresses, so they are asked in plain order.
        if (distance > start)
            return 1;
    }
}

}  // namespace

std::optional<TargetRange> ParseTargetRange(const std::string& text, std::string& error)
{
    // The slash is looked for first, so a text with both signs is judged as a block.
    const std::size_t slash = text.find('/');
    if (slash != std::string::npos)
        return ParseBlock(text, slash, error);
    const std::size_t dash = text.find('-');
    if (dash != std::string::npos)
        return ParseSpan(text, dash, error);
    const std::optional<uint32_t> address = HostOrderOf(text);
    if (!address) {
        error = "The target " + Quoted(text) + " is neither an IPv4 address (10.20.0.5), a CIDR block "
                "(10.20.0.0/22) nor a range (10.20.0.10-10.20.0.99).";
        return std::nullopt;
    }
    return TargetRange{*address, *address, false};
}

std::optional<std::vector<TargetRange>> ParseTargetsText(const std::string& text, std::string& error)
{
    std::vector<TargetRange> ranges;
    unsigned number = 0;
    for (std::size_t next = 0; next < text.size();) {
        // A last line without a newline ends at the end of the text; `next` then passes the size
        // and the loop stops.
        const std::size_t end = std::min(text.find('\n', next), text.size());
        std::string line = text.substr(next, end - next);
        next = end + 1;
        // Counted before blank lines are left out, so that the number matches what an editor
        // shows.
        ++number;
        line = line.substr(0, line.find('#'));
        // Trimming \r lets files with Windows line ends through.
        const std::size_t start = line.find_first_not_of(" \t\r");
        if (start == std::string::npos)
            continue;
        line = line.substr(start, line.find_last_not_of(" \t\r") + 1 - start);
        const std::optional<TargetRange> range = ParseTargetRange(line, error);
        if (!range) {
            error = "Line " + std::to_string(number) + " of the targets file: " + error;
            return std::nullopt;
        }
        ranges.push_back(*range);
    }
    return ranges;
}

uint64_t AskedCount(const std::vector<TargetRange>& ranges)
{
    uint64_t count = 0;
    for (const Span& span : AskedSpans(ranges))
        count += uint64_t{span.last} - span.first + 1;
    return count;
}

std::vector<uint32_t> SpreadOrder(const std::vector<TargetRange>& ranges)
{
    std::vector<uint32_t> sorted;
    for (const Span& span : AskedSpans(ranges)) {
        for (uint64_t address = span.first; address <= span.last; ++address)
            sorted.push_back(static_cast<uint32_t>(address));
    }
    const uint64_t count = sorted.size();
    const uint64_t step = SpreadStep(count);
    std::vector<uint32_t> order;
    order.reserve(sorted.size());
    // As the step is coprime to the count, i * step % count meets each position once: 10 addresses
    // with step 7 go 0, 7, 4, 1, 8, 5, 2, 9, 6, 3. With no addresses the loop, and so the
    // division, never runs.
    for (uint64_t i = 0; i < count; ++i)
        order.push_back(NetworkOrder(sorted[static_cast<std::size_t>(i * step % count)]));
    return order;
}

std::optional<std::string> TargetLimitError(uint64_t asked, bool allowLarge)
{
    // The limit itself is still allowed. A /20 block asks 4094 addresses and passes; a /19 asks
    // 8190 and needs allowLarge.
    const uint64_t limit = allowLarge ? LargeTargetLimit : TargetLimit;
    if (asked <= limit)
        return std::nullopt;
    std::string sentence = "The targets hold " + std::to_string(asked) + " addresses to ask; at most " +
                           std::to_string(limit) + " are asked in one run";
    return sentence + (allowLarge ? "." : " (" + std::to_string(LargeTargetLimit) + " with --allow-large).");
}
