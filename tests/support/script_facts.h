// The findings of a script that drives a real host under Xvfb: one line
// each in a file, e.g. "page shown" or "playing meter 0.44".
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

inline bool have(const std::string &program) {
    return std::system(("command -v " + program + " > /dev/null 2>&1").c_str()) == 0;
}

inline std::vector<std::string> factsOf(const std::filesystem::path &path) {
    std::ifstream file(path);
    std::vector<std::string> facts;
    for (std::string line; std::getline(file, line);) facts.push_back(line);
    return facts;
}

inline bool hasFact(const std::vector<std::string> &facts, const std::string &fact) {
    for (const std::string &line : facts) {
        if (line == fact) return true;
    }
    return false;
}

// What follows a finding's words: "transpose 12" → "12".
inline std::string restOf(const std::vector<std::string> &facts, const std::string &words) {
    for (const std::string &line : facts) {
        if (line.rfind(words + " ", 0) == 0) return line.substr(words.size() + 1);
    }
    return {};
}

// The numbers after a finding's words, e.g. "playing meter 0.44".
inline std::vector<double> numbersOf(const std::vector<std::string> &facts, const std::string &words) {
    std::istringstream rest(restOf(facts, words));
    std::vector<double> numbers;
    for (double n; rest >> n;) numbers.push_back(n);
    return numbers;
}

inline std::string allOf(const std::vector<std::string> &facts) {
    std::string text;
    for (const std::string &line : facts) text += line + "\n";
    return text;
}
