#pragma once
// Finds the Persian texts the app shows: the Arabic-script string literals of its C++
// sources and the Arabic-script strings of the catalogue. Gathered at test time, so a text
// added anywhere in src/ is checked without being listed here.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

struct FoundText {
    std::string where; // "src/screens/MenuManager.cpp:50" or "catalogue.json profiles/0/uIName"
    std::string raw;   // UTF-8, logical order, escapes resolved, adjacent literals joined
};

bool HasArabicScript(std::u32string_view text);

// Literals of one C++ source; comments, character literals and raw strings are understood.
std::vector<FoundText> ScanCppSource(std::string_view source, const std::string& file);
// Every .cpp and .h below the folder; `where` is relative to `root`.
std::vector<FoundText> ScanCppTree(const std::filesystem::path& folder, const std::filesystem::path& root);
// Every Arabic-script string value of a JSON file; empty with `error` set when it does not parse.
std::vector<FoundText> ScanJson(const std::filesystem::path& file, std::string& error);

// One entry per distinct text, the first place it was found.
std::vector<FoundText> Distinct(std::vector<FoundText> texts);
