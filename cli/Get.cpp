#include "cli/Get.h"

#include "cli/CommandWork.h"
#include "console/Console.h"
#include "engine/SettingsReading.h"

#include <vector>

ExitStatus Get(const CommandLine& line, const WorkStop& stop)
{
    std::vector<DeviceSettingsRead> read;
    std::vector<Failure> failures;
    if (const auto failure =
            ReadSettings(WorkOf(line, stop), {line.devices, line.all, line.noDiscovery}, read, failures)) {
        PrintFailure(failure->sentence);
        return failure->status;
    }
    for (const Failure& failure : failures)
        PrintFailure(failure.sentence);
    // One DEVICE keeps the form of its own; several, or --all, are a list.
    if (!read.empty())
        PrintNow(line.all || line.devices.size() > 1 ? FormatSettingsList(read, line.format)
                                                     : FormatSettings(read.front(), line.format));
    return failures.empty() ? ExitStatus::Done : failures.front().status;
}
