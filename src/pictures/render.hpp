// One renderer for every picture: a scene to SVG, PDF or PNG through Cairo, by the file's
// extension, written beside the final name and renamed into place.
#pragma once

#include "scene.hpp"

#include <optional>
#include <string>

namespace varnok::pictures {

enum class Format { svg, pdf, png };

// The format the path's extension names (case does not matter), or an error line naming it.
struct FormatChoice {
    std::optional<Format> format;
    std::string error;
};
FormatChoice formatOf(const std::string& path);

// The largest side of a PNG, in pixels, that Cairo can make.
inline constexpr int maxPngSide = 32767;

// The picture's bytes in the format; an error line when Cairo could not make them. PDF gets one
// page per scene page; SVG and PNG stack the pages into one picture.
std::string renderToBytes(const Scene& scene, Format format, double pngDpi, std::string& bytes);

// Writes the bytes to a new file beside path and renames it onto path, so that a reader never sees
// a half-written picture under the final name. Gives an error line naming the path, or "".
std::string writeAtomically(const std::string& path, const std::string& bytes);

// The pixel size of a PNG of the scene at the resolution.
struct PixelSize {
    int width = 0;
    int height = 0;
};
PixelSize pngSize(const Scene& scene, double pngDpi);

double sceneHeight(const Scene& scene);

} // namespace varnok::pictures
