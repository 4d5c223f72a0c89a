// JsonWriter: builds one line of JSON. The writer places the commas between
// members and elements itself. Windows text (UTF-16) goes out as pure ASCII,
// every character beyond it as \uXXXX, so the line survives any code page.
#pragma once

#include <string>
#include <type_traits>
#include <vector>

class JsonWriter {
public:
    JsonWriter& BeginObject();
    JsonWriter& EndObject();
    JsonWriter& BeginArray();
    JsonWriter& EndArray();
    JsonWriter& Key(const char* name);

    JsonWriter& Value(bool b);
    JsonWriter& Value(const std::wstring& text);
    JsonWriter& Value(const wchar_t* text) { return Value(std::wstring(text)); }
    // UTF-8 or ASCII text: quotes, backslashes and control characters are escaped.
    JsonWriter& Value(const std::string& text);
    JsonWriter& Value(const char* text) { return Value(std::string(text)); }
    template <class T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>, int> = 0>
    JsonWriter& Value(T number)
    {
        Separate();
        m_out += std::to_string(number);
        return *this;
    }
    JsonWriter& Null();

    template <class T>
    JsonWriter& Member(const char* name, const T& v)
    {
        Key(name);
        return Value(v);
    }

    const std::string& Str() const { return m_out; }

private:
    void Separate();

    std::string m_out;
    std::vector<bool> m_empty;  // per open container: nothing written in it yet
    bool m_afterKey = false;
};
