#include "engine/CsvRecords.h"

namespace {

class CsvReader {
public:
    explicit CsvReader(const std::string& text) : m_text(text) {}

    CsvText Read()
    {
        CsvText result;
        while (m_at < m_text.size() && result.error.empty()) {
            CsvRecord record;
            record.line = m_line;
            if (!ReadRecord(record.fields))
                result.error = "line " + std::to_string(m_errorLine) + ": " + m_error;
            else if (!(record.fields.size() == 1 && record.fields[0].empty()))
                result.records.push_back(std::move(record));
        }
        return result;
    }

private:
    bool Fail(unsigned line, const char* sentence)
    {
        m_errorLine = line;
        m_error = sentence;
        return false;
    }

    // True at a line end; steps over it.
    bool LineEnd()
    {
        if (m_text.compare(m_at, 2, "\r\n") == 0) {
            m_at += 2;
        } else if (m_text[m_at] == '\n') {
            ++m_at;
        } else {
            return false;
        }
        ++m_line;
        return true;
    }

    // One record up to and over its line end (or the end of the text).
    bool ReadRecord(std::vector<std::string>& fields)
    {
        while (true) {
            std::string field;
            if (m_at < m_text.size() && m_text[m_at] == '"') {
                if (!ReadQuoted(field))
                    return false;
            } else {
                while (m_at < m_text.size() && m_text[m_at] != ',' && m_text[m_at] != '\n' &&
                       m_text.compare(m_at, 2, "\r\n") != 0) {
                    if (m_text[m_at] == '"')
                        return Fail(m_line, "A double quote inside a field that does not start with one.");
                    field += m_text[m_at++];
                }
            }
            fields.push_back(std::move(field));
            if (m_at == m_text.size() || LineEnd())
                return true;
            if (m_text[m_at] != ',')
                return Fail(m_line, "Text after the closing double quote of a field.");
            ++m_at;
        }
    }

    bool ReadQuoted(std::string& field)
    {
        const unsigned start = m_line;
        ++m_at;
        while (m_at < m_text.size()) {
            if (m_text[m_at] == '"') {
                if (m_text.compare(m_at, 2, "\"\"") != 0) {
                    ++m_at;
                    return true;
                }
                field += '"';
                m_at += 2;
            } else {
                if (m_text[m_at] == '\n')
                    ++m_line;
                field += m_text[m_at++];
            }
        }
        return Fail(start, "A field's double quote is never closed.");
    }

    const std::string& m_text;
    std::size_t m_at = 0;
    unsigned m_line = 1;
    unsigned m_errorLine = 0;
    std::string m_error;
};

}  // namespace

CsvText ReadCsvRecords(const std::string& text) { return CsvReader(text).Read(); }
