// apply's report while the work goes on: rows set from several threads,
// each change told to an observer as it is made (in the order of the
// changes), and the whole report given when asked.
#pragma once

#include "engine/ApplyReport.h"

#include <functional>
#include <mutex>
#include <vector>

// Told of each report row as it is first known and each time it changes, with
// its index among All(); called in the order of the changes.
using ReportRowChanged = std::function<void(std::size_t index, const ReportRow& row)>;

class LiveReport {
public:
    // `rows`: one per plan row; `notInPlan`: the devices left alone, after them.
    LiveReport(std::vector<ReportRow> rows, std::vector<ReportRow> notInPlan, ReportRowChanged onChanged = {});

    ReportRow Get(std::size_t row) const;
    void Set(std::size_t row, ReportRow value);
    // Every row: the plan's, then those not in the plan.
    std::vector<ReportRow> All() const;

private:
    mutable std::mutex m_mutex;
    std::vector<ReportRow> m_rows;
    std::vector<ReportRow> m_notInPlan;
    ReportRowChanged m_onChanged;
};
