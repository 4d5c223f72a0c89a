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
    if (read.empty())
        return failures.empty() ? ExitStatus::Done : failures.front().status;
    // A plan leaves out each device whose settings cannot be a row of it, as
    // if that device could not be read: it is told, the others printed.
    if (line.format == OutputFormat::Plan) {
        const SettingsPlan plan = PlanOfSettings(read);
        for (const std::string& sentence : plan.leftOut)
            PrintFailure(sentence);
        PrintNow(plan.text);
        if (failures.empty() && !plan.leftOut.empty())
            return ExitStatus::NotSettings;
    } else {
        // One DEVICE keeps the form of its own; several, or --all, are a list.
        PrintNow(line.all || line.devices.size() > 1 ? FormatSettingsList(read, line.format)
                                                     : FormatSettings(read.front(), line.format));
    }
    return failures.empty() ? ExitStatus::Done : failures.front().status;
}
