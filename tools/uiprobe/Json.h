// JsonWriter: builds one line of JSON. The writer places the commas between
// members and elements itself. Windows text (UTF-16) goes out as pure ASCII,
// every character beyond it as \uXXXX, so the line survives any code page.
#pragma once

#include <string>
#include <type_traits>
#include <vector>

class JsonWriter {
public:
    JsonWriter& beginObject();
    JsonWriter& endObject();
    JsonWriter& beginArray();
    JsonWriter& endArray();
    JsonWriter& key(const char* name);

    JsonWriter& value(bool b);
    JsonWriter& value(const std::wstring& text);
    JsonWriter& value(const wchar_t* text) { return value(std::wstring(text)); }
    // UTF-8 or ASCII text: quotes, backslashes and control characters are escaped.
    JsonWriter& value(const std::string& text);
    JsonWriter& value(const char* text) { return value(std::string(text)); }
    template <class T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>, int> = 0>
    JsonWriter& value(T number)
    {
        separate();
        out_ += std::to_string(number);
        return *this;
    }
    JsonWriter& null();

    template <class T>
    JsonWriter& member(const char* name, const T& v)
    {
        key(name);
        return value(v);
    }

    const std::string& str() const { return out_; }

private:
    void separate();

    std::string out_;
    std::vector<bool> empty_;  // per open container: nothing written in it yet
    bool afterKey_ = false;
};
