// The reference data sets and the figures other programs fitted to them, read from reference/.
#pragma once

#include "pooling/pooling.hpp"

#include <array>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace varnok::pooling::testing {

inline std::string referencePath(const std::string& name) {
    return std::string(VARNOK_POOLING_REFERENCE) + "/" + name;
}

// "# source" lines, then label,a,b,c,d with a header line; labels hold no commas.
inline std::vector<Study> readStudies(const std::string& name) {
    std::ifstream in(referencePath(name + ".csv"));
    if (!in) {
        throw std::runtime_error("cannot read " + name);
    }
    std::vector<Study> out;
    std::string line;
    while (std::getline(in, line) && line.starts_with('#')) {
    }
    while (std::getline(in, line)) {
        std::stringstream fields(line);
        Study s;
        std::string cell;
        std::getline(fields, s.label, ',');
        int* counts[] = {&s.table.a, &s.table.b, &s.table.c, &s.table.d};
        for (int* count : counts) {
            std::getline(fields, cell, ',');
            *count = std::stoi(cell);
        }
        out.push_back(s);
    }
    return out;
}

// "name value" lines after a comment naming the program; NaN where the program gave none.
inline std::map<std::string, double> readFigures(const std::string& name) {
    std::ifstream in(referencePath(name + ".txt"));
    if (!in) {
        throw std::runtime_error("cannot read " + name);
    }
    std::map<std::string, double> out;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        std::stringstream fields(line);
        std::string key, value;
        fields >> key >> value;
        out[key] = std::stod(value);
    }
    return out;
}

inline std::vector<Study> studiesOf(const std::vector<std::array<int, 4>>& tables) {
    std::vector<Study> out;
    for (const auto& t : tables) {
        out.push_back({"Study " + std::to_string(out.size() + 1), {t[0], t[1], t[2], t[3]}});
    }
    return out;
}

} // namespace varnok::pooling::testing
