// The pictures, drawn through Cairo.
#include "pictures.hpp"

namespace varnok::pictures {

std::string drawForest(const std::vector<StudyPoint>&, const std::optional<ForestSummary>&,
                       const std::string&) {
    return "pictures are not drawn yet";
}
std::string drawRocSpace(const std::vector<StudyPoint>&, const std::string&) {
    return "pictures are not drawn yet";
}
std::string drawFagan(const FaganInput&, const std::string&) {
    return "pictures are not drawn yet";
}
std::string drawSummaryRoc(const SummaryRocInput&, const std::string&) {
    return "pictures are not drawn yet";
}

} // namespace varnok::pictures
