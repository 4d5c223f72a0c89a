#include "cli/CommandWork.h"

#include "console/Console.h"

DeviceWork WorkOf(const CommandLine& line, const WorkStop& stop)
{
    DeviceWork work;
    work.stop = &stop;
    work.search.waitMs = line.waitMs;
    work.search.localAddresses = line.localAddresses;
    work.limits = {line.connectLimitMs, line.answerLimitMs};
    work.parallel = line.parallel;
    work.notice = PrintFailure;
    return work;
}

DeviceChoice ChoiceOf(const CommandLine& line) { return {line.devices.front(), line.noDiscovery}; }
