/*
 * Keeps the report rows behind one mutex and passes each change to the observer. Only the plan's
 * rows can be set; the others stay as constructed.
 */
#include "engine/LiveReport.h"

#include <utility>

LiveReport::LiveReport(std::vector<ReportRow> rows, std::vector<ReportRow> notInPlan, ReportRowChanged onChanged)
    : m_rows(std::move(rows)), m_notInPlan(std::move(notInPlan)), m_onChanged(std::move(onChanged))
{
    if (!m_onChanged)
        return;
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        m_onChanged(i, m_rows[i]);
    // Numbered on from the plan's rows, as in All(): after three of them, the first is 3.
    for (std::size_t i = 0; i < m_notInPlan.size(); ++i)
        m_onChanged(m_rows.size() + i, m_notInPlan[i]);
}

ReportRow LiveReport::Get(std::size_t row) const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_rows[row];
}

void LiveReport::Set(std::size_t row, ReportRow value)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_rows[row] = std::move(value);
    // Called with the mutex held, which keeps the calls in the order of the changes. The observer
    // must not call Get, Set or All: it would lock the same mutex again.
    if (m_onChanged)
        m_onChanged(row, m_rows[row]);
}

std::vector<ReportRow> LiveReport::All() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<ReportRow> all = m_rows;
    all.insert(all.end(), m_notInPlan.begin(), m_notInPlan.end());
    return all;
}
