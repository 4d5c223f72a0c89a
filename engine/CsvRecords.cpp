/*
 * Splits CSV text into records in one forward pass: an offset and a line number move through the
 * text together, and each method starts where the one before it left them. Read loops over the
 * records, ReadRecord over the fields of one, and ReadQuoted takes over for a field that starts
 * with a quote. The first failure ends the pass and becomes the error sentence; the records read
 * before it are kept.
 */
#include "engine/CsvRecords.h"

namespace {

class CsvReader {
public:
    CsvReader(const std::string& text, const CsvLayout& layout)
        : m_text(text), m_separator(layout.separator), m_at(layout.start), m_line(layout.line)
    {
    }

    CsvText Read()
    {
        CsvText result;
        // A line end at the very end of the text adds no record, since the loop stops there.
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

    // The length of the line end at m_at: 2 for CR LF, 1 for LF or CR alone,
    // 0 for any other text.
    std::size_t LineEndLength() const
    {
        if (m_text.compare(m_at, 2, "\r\n") == 0)
            return 2;
        return m_text[m_at] == '\n' || m_text[m_at] == '\r' ? 1 : 0;
    }

    // True at a line end; steps over it.
    bool LineEnd()
    {
        const std::size_t length = LineEndLength();
        m_at += length;
        m_line += length > 0 ? 1 : 0;
        return length > 0;
    }

    // One record up to and over its line end (or the end of the text).
    bool ReadRecord(std::vector<std::string>& fields)
    {
        // After a separator one more field is always read, so "a," at the end of the text gives
        // "a" and an empty field.
        while (true) {
            std::string field;
            if (m_at < m_text.size() && m_text[m_at] == '"') {
                if (!ReadQuoted(field))
                    return false;
            } else {
                while (m_at < m_text.size() && m_text[m_at] != m_separator && LineEndLength() == 0) {
                    if (m_text[m_at] == '"')
                        return Fail(m_line, "A double quote inside a field that does not start with one.");
                    field += m_text[m_at++];
                }
            }
            fields.push_back(std::move(field));
            if (m_at == m_text.size() || LineEnd())
                return true;
            if (m_text[m_at] != m_separator)
                return Fail(m_line, "Text after the closing double quote of a field.");
            ++m_at;
        }
    }

    bool ReadQuoted(std::string& field)
    {
        // Kept for the error: when the text runs out, m_line has already counted the line breaks
        // inside the field.
        const unsigned start = m_line;
        ++m_at;
        while (m_at < m_text.size()) {
            if (m_text[m_at] == '"') {
                // Two quotes stand for one and a single quote closes the field: "a""b" is read as
                // a"b.
                if (m_text.compare(m_at, 2, "\"\"") != 0) {
                    ++m_at;
                    return true;
                }
                field += '"';
                m_at += 2;
            } else if (const std::size_t length = LineEndLength()) {
                // Kept as written; counted once.
                field += m_text.substr(m_at, length);
                m_at += length;
                ++m_line;
            } else {
                field += m_text[m_at++];
            }
        }
        return Fail(start, "A field's double quote is never closed.");
    }

    // A reference: the text must outlive the reader.
    const std::string& m_text;
    const char m_separator;
    std::size_t m_at;
    unsigned m_line;
    unsigned m_errorLine = 0;
    std::string m_error;
};

}  // namespace

CsvText ReadCsvRecords(const std::string& text, const CsvLayout& layout) { return CsvReader(text, layout).Read(); }
