// The little JSON the module hands the page: objects written field by
// field into a string, texts escaped, numbers exact.
#pragma once

#include <cstdio>
#include <string>

inline void appendQuoted(std::string& json, const std::string& text)
{
    json += '"';
    for (const char c : text) {
        if (c == '"' || c == '\\')
            json += '\\';
        if (static_cast<unsigned char>(c) < 0x20)
            continue;
        json += c;
    }
    json += '"';
}

// A number in full; NaN and the infinities, which JSON lacks, as null.
inline void appendNumberValue(std::string& json, double value)
{
    if (value != value || value - value != 0) {
        json += "null";
        return;
    }
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value);
    json += text;
}

inline void appendName(std::string& json, const char* name)
{
    appendQuoted(json, name);
    json += ':';
}

inline void appendField(std::string& json, const char* name, const std::string& text)
{
    appendName(json, name);
    appendQuoted(json, text);
    json += ',';
}

inline void appendNumber(std::string& json, const char* name, double value)
{
    appendName(json, name);
    appendNumberValue(json, value);
    json += ',';
}

inline void appendFlag(std::string& json, const char* name, bool value)
{
    appendName(json, name);
    json += value ? "true," : "false,";
}

// Ends an object whose last field left a comma.
inline void closeObject(std::string& json)
{
    if (json.back() == ',')
        json.back() = '}';
    else
        json += '}';
}
