// Linux: the records under /run/sondar-cli of runs that are over, in this
// network namespace, taken back newest first; a record stays while its
// change could not be taken back.
#include "engine/Leftovers.h"

#include "engine/linux/BorrowedAddress.h"
#include "engine/linux/ChangeRecords.h"
#include "engine/linux/NeighbourTable.h"

Leftovers TakeBackLeftovers()
{
    Leftovers leftovers;
    const LeftoverRecords records;
    for (const StoredRecord& stored : records.Records()) {
        const HostChangeRecord& record = stored.record;
        const TakeBackResult result =
            record.kind == HostChangeKind::PinnedNeighbour ? TakeBackPin(record) : TakeBackBorrowed(record);
        if (result.outcome == TakeBackResult::Outcome::Failed) {
            leftovers.kept.push_back({HostChangeText(record), result.why});
            continue;
        }
        if (result.outcome == TakeBackResult::Outcome::TakenBack)
            leftovers.takenBack.push_back(HostChangeText(record));
        LeftoverRecords::Drop(stored);
    }
    return leftovers;
}
