/*
 * Reads JSON by recursive descent into a tree of JsonValue. ParseJson starts a Reader at depth 0;
 * Value looks at the first character and hands over to the method for that kind, and Array and
 * Object call Value again for what they hold. All of them advance the shared position m_pos and
 * leave it just past what they read. The first false is passed straight up, and ParseJson then
 * drops the partly filled tree.
 */
#include "MiniJson.h"

#include <cstdint>

namespace devsim {

namespace {

constexpr int MaxDepth = 64;

class Reader {
public:
    // Only a view is kept, so the text must outlive the Reader; the values hold copies and do not
    // need it afterwards.
    explicit Reader(std::string_view text) : m_text(text) {}

    bool Value(JsonValue& value, int depth)
    {
        SkipSpace();
        // The outermost value has depth 0, so depth 64 is still read and 65 is refused, which
        // limits the recursion.
        if (depth > MaxDepth || AtEnd()) return false;
        const size_t begin = m_pos;
        bool ok = false;
        switch (Peek()) {
        case '{': ok = Object(value, depth); break;
        case '[': ok = Array(value, depth); break;
        case '"':
            value.kind = JsonValue::Kind::String;
            ok = String(value.text);
            break;
        case 't': ok = Word("true", value, JsonValue::Kind::Bool, true); break;
        case 'f': ok = Word("false", value, JsonValue::Kind::Bool, false); break;
        case 'n': ok = Word("null", value, JsonValue::Kind::Null, false); break;
        default: ok = Number(value); break;
        }
        // begin was taken after the leading space and m_pos stands after the value, so source has
        // no white space around it. Nested values each keep their own copy.
        if (ok) value.source = std::string(m_text.substr(begin, m_pos - begin));
        return ok;
    }

    bool AtEndAfterSpace()
    {
        SkipSpace();
        return AtEnd();
    }

private:
    bool AtEnd() const { return m_pos >= m_text.size(); }
    char Peek() const { return m_text[m_pos]; }

    void SkipSpace()
    {
        while (!AtEnd() && (Peek() == ' ' || Peek() == '\t' || Peek() == '\r' || Peek() == '\n')) ++m_pos;
    }

    bool Expect(char c)
    {
        SkipSpace();
        if (AtEnd() || Peek() != c) return false;
        ++m_pos;
        return true;
    }

    bool Word(std::string_view word, JsonValue& value, JsonValue::Kind kind, bool boolean)
    {
        // substr stops at the end of the text, so a cut-off "tru" simply compares unequal. In
        // "truex" the word matches here, and the caller then fails on the x.
        if (m_text.substr(m_pos, word.size()) != word) return false;
        m_pos += word.size();
        value.kind = kind;
        value.boolean = boolean;
        return true;
    }

    bool Number(JsonValue& value)
    {
        const size_t begin = m_pos;
        if (!AtEnd() && Peek() == '-') ++m_pos;
        const size_t digitsBegin = m_pos;
        while (!AtEnd() && IsDigit(Peek())) ++m_pos;
        // Catches a lone '-' and also every character that starts no JSON value, because Value
        // sends all of those here.
        if (m_pos == digitsBegin) return false;
        if (!AtEnd() && Peek() == '.') {
            ++m_pos;
            if (!Digits()) return false;
        }
        if (!AtEnd() && (Peek() == 'e' || Peek() == 'E')) {
            ++m_pos;
            if (!AtEnd() && (Peek() == '+' || Peek() == '-')) ++m_pos;
            // An exponent needs a digit after its optional sign, so "1e+" fails.
            if (!Digits()) return false;
        }
        value.kind = JsonValue::Kind::Number;
        // The number stays text, so no range or precision is lost to a conversion.
        value.text = std::string(m_text.substr(begin, m_pos - begin));
        return true;
    }

    static bool IsDigit(char c) { return c >= '0' && c <= '9'; }

    bool Digits()
    {
        const size_t begin = m_pos;
        while (!AtEnd() && IsDigit(Peek())) ++m_pos;
        return m_pos > begin;
    }

    static int HexValue(char c)
    {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    // code comes from four hex digits, so it is at most 0xFFFF and three bytes suffice. 0xE9
    // becomes C3 A9, and 0x20AC becomes E2 82 AC.
    static void AppendUtf8(std::string& out, uint32_t code)
    {
        if (code < 0x80) {
            out.push_back(static_cast<char>(code));
        } else if (code < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (code >> 6)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xE0 | (code >> 12)));
            out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        }
    }

    // Must be called with m_pos on the opening quote. Decoded text is appended to out, and true is
    // returned with m_pos past the closing quote; text that ends first gives false.
    bool String(std::string& out)
    {
        ++m_pos;  // opening quote
        while (!AtEnd()) {
            const char c = m_text[m_pos++];
            if (c == '"') return true;
            if (c != '\\') {
                out.push_back(c);
                continue;
            }
            if (AtEnd()) return false;
            const char escape = m_text[m_pos++];
            switch (escape) {
            case '"': out.push_back('"'); break;
            case '\\': out.push_back('\\'); break;
            case '/': out.push_back('/'); break;
            case 'b': out.push_back('\b'); break;
            case 'f': out.push_back('\f'); break;
            case 'n': out.push_back('\n'); break;
            case 'r': out.push_back('\r'); break;
            case 't': out.push_back('\t'); break;
            case 'u': {
                // Checked once up front so that the four reads below need no test of their own.
                if (m_pos + 4 > m_text.size()) return false;
                uint32_t code = 0;
                for (int i = 0; i < 4; ++i) {
                    const int digit = HexValue(m_text[m_pos++]);
                    if (digit < 0) return false;
                    code = code * 16 + static_cast<uint32_t>(digit);
                }
                AppendUtf8(out, code);
                break;
            }
            default: return false;
            }
        }
        return false;
    }

    bool Array(JsonValue& value, int depth)
    {
        value.kind = JsonValue::Kind::Array;
        ++m_pos;
        SkipSpace();
        // The empty array is settled before the loop, so inside it a value must follow each comma:
        // "[1,]" fails because ']' starts no value.
        if (!AtEnd() && Peek() == ']') {
            ++m_pos;
            return true;
        }
        for (;;) {
            JsonValue item;
            if (!Value(item, depth + 1)) return false;
            value.items.push_back(std::move(item));
            SkipSpace();
            if (AtEnd()) return false;
            const char c = m_text[m_pos++];
            if (c == ']') return true;
            if (c != ',') return false;
        }
    }

    bool Object(JsonValue& value, int depth)
    {
        value.kind = JsonValue::Kind::Object;
        ++m_pos;
        SkipSpace();
        if (!AtEnd() && Peek() == '}') {
            ++m_pos;
            return true;
        }
        for (;;) {
            SkipSpace();
            // Tested on every round, as String skips one character unseen; it also refuses a comma
            // before '}'.
            if (AtEnd() || Peek() != '"') return false;
            std::string name;
            if (!String(name) || !Expect(':')) return false;
            JsonValue member;
            if (!Value(member, depth + 1)) return false;
            // Members keep their written order, and repeated names are all stored.
            value.members.emplace_back(std::move(name), std::move(member));
            SkipSpace();
            if (AtEnd()) return false;
            const char c = m_text[m_pos++];
            if (c == '}') return true;
            if (c != ',') return false;
        }
    }

    std::string_view m_text;
    size_t m_pos = 0;
};

}  // namespace

const JsonValue* JsonValue::Member(std::string_view name) const
{
    // The first match wins: {"id":1,"id":2} gives 1. The pointer leads into this object and lasts
    // only while members is unchanged.
    for (const auto& member : members)
        if (member.first == name) return &member.second;
    return nullptr;
}

std::optional<JsonValue> ParseJson(std::string_view text)
{
    Reader reader(text);
    JsonValue value;
    // Anything but white space after the value fails the whole text, so "{} {}" is refused.
    if (!reader.Value(value, 0) || !reader.AtEndAfterSpace()) return std::nullopt;
    return value;
}

}  // namespace devsim
