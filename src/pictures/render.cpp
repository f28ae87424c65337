// Scenes drawn through Cairo: its SVG, PDF and image surfaces, written to memory first and then to
// the file in one step.
#include "render.hpp"

#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <cairo.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace varnok::pictures {

namespace {

std::string lowercase(std::string text) {
    for (char& ch : text) {
        if (ch >= 'A' && ch <= 'Z') {
            ch = static_cast<char>(ch - 'A' + 'a');
        }
    }
    return text;
}

cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

void setColour(cairo_t* cr, const Colour& colour) {
    cairo_set_source_rgb(cr, colour.red, colour.green, colour.blue);
}

void drawPath(cairo_t* cr, const PathItem& path) {
    if (path.points.empty()) {
        return;
    }
    cairo_save(cr);
    if (path.clip) {
        cairo_rectangle(cr, path.clip->left, path.clip->top, path.clip->width(),
                        path.clip->height());
        cairo_clip(cr);
    }
    cairo_move_to(cr, path.points.front().x, path.points.front().y);
    for (std::size_t i = 1; i < path.points.size(); ++i) {
        cairo_line_to(cr, path.points[i].x, path.points[i].y);
    }
    if (path.closed) {
        cairo_close_path(cr);
    }
    if (path.fill) {
        setColour(cr, *path.fill);
        cairo_fill_preserve(cr);
    }
    if (path.stroke) {
        setColour(cr, *path.stroke);
        cairo_set_line_width(cr, path.width);
        if (path.dashed) {
            const double dashes[] = {3.0, 2.0};
            cairo_set_dash(cr, dashes, 2, 0);
        }
        cairo_stroke(cr);
    }
    cairo_new_path(cr);
    cairo_restore(cr);
}

void drawMark(cairo_t* cr, const MarkItem& mark) {
    const double half = mark.size / 2;
    if (mark.shape == Shape::circle) {
        cairo_arc(cr, mark.centre.x, mark.centre.y, half, 0, 2 * M_PI);
    } else {
        cairo_rectangle(cr, mark.centre.x - half, mark.centre.y - half, mark.size, mark.size);
    }
    cairo_set_source_rgba(cr, mark.fill.red, mark.fill.green, mark.fill.blue, mark.fillOpacity);
    if (mark.stroke) {
        cairo_fill_preserve(cr);
        setColour(cr, *mark.stroke);
        cairo_set_line_width(cr, 0.5);
        cairo_stroke(cr);
    } else {
        cairo_fill(cr);
    }
}

void drawText(cairo_t* cr, const TextItem& text) {
    cairo_select_font_face(cr, fontFamily, CAIRO_FONT_SLANT_NORMAL,
                           text.bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, text.size);
    setColour(cr, text.colour);
    // The box was measured with the same font; drawing from its start keeps the two in step.
    if (text.vertical) {
        cairo_save(cr);
        cairo_translate(cr, text.at.x, text.at.y);
        cairo_rotate(cr, -M_PI / 2);
        cairo_move_to(cr, text.at.y - text.box.bottom, 0);
        cairo_show_text(cr, text.text.c_str());
        cairo_new_path(cr);
        cairo_restore(cr);
        return;
    }
    cairo_move_to(cr, text.box.left, text.at.y);
    cairo_show_text(cr, text.text.c_str());
    cairo_new_path(cr);
}

void drawPage(cairo_t* cr, const Page& page) {
    for (const PathItem& path : page.paths) {
        drawPath(cr, path);
    }
    for (const MarkItem& mark : page.marks) {
        drawMark(cr, mark);
    }
    for (const TextItem& text : page.texts) {
        drawText(cr, text);
    }
}

void prepare(cairo_t* cr) {
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_set_font_options(cr, options);
    cairo_font_options_destroy(options);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
}

// SVG and PNG are one picture: the pages one under another on a white ground.
void drawStacked(cairo_t* cr, const Scene& scene) {
    setColour(cr, colours::white);
    cairo_paint(cr);
    double top = 0;
    for (const Page& page : scene.pages) {
        cairo_save(cr);
        cairo_translate(cr, 0, top);
        drawPage(cr, page);
        cairo_restore(cr);
        top += page.height;
    }
}

std::string escapeXml(const std::string& text) {
    std::string out;
    for (char ch : text) {
        switch (ch) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += ch;
        }
    }
    return out;
}

// Cairo writes glyphs as outlines, so the words of the picture are put beside them where readers,
// search and screen readers find them: the title, and a description with every text.
void addSvgTitle(const Scene& scene, std::string& svg) {
    const std::size_t root = svg.find("<svg");
    const std::size_t end = root == std::string::npos ? root : svg.find('>', root);
    if (end == std::string::npos) {
        return;
    }
    std::string description = scene.description;
    for (const Page& page : scene.pages) {
        for (const TextItem& text : page.texts) {
            description += "\n" + text.text;
        }
    }
    const std::string meta = "\n<title>" + escapeXml(scene.title) + "</title>\n<desc>" +
                             escapeXml(description) + "</desc>";
    svg.insert(end + 1, meta);
}

std::string cairoError(cairo_status_t status) {
    return std::string("the picture could not be drawn: ") + cairo_status_to_string(status);
}

} // namespace

FormatChoice formatOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.find_last_of('.');
    if (dot == std::string::npos || dot == 0) {
        return {std::nullopt, "'" + path + "' has no extension: use .svg, .pdf or .png"};
    }
    const std::string extension = lowercase(name.substr(dot));
    if (extension == ".svg") {
        return {Format::svg, {}};
    }
    if (extension == ".pdf") {
        return {Format::pdf, {}};
    }
    if (extension == ".png") {
        return {Format::png, {}};
    }
    return {std::nullopt,
            "pictures are not made as '" + name.substr(dot) + "' files: use .svg, .pdf or .png"};
}

double sceneHeight(const Scene& scene) {
    double height = 0;
    for (const Page& page : scene.pages) {
        height += page.height;
    }
    return height;
}

PixelSize pngSize(const Scene& scene, double pngDpi) {
    const double scale = pngDpi / 72;
    return {static_cast<int>(std::ceil(scene.width * scale - 1e-9)),
            static_cast<int>(std::ceil(sceneHeight(scene) * scale - 1e-9))};
}

std::string renderToBytes(const Scene& scene, Format format, double pngDpi, std::string& bytes) {
    bytes.clear();
    if (scene.pages.empty()) {
        return "the picture has nothing to draw";
    }
    cairo_surface_t* surface = nullptr;
    double scale = 1;
    if (format == Format::svg) {
        surface = cairo_svg_surface_create_for_stream(appendBytes, &bytes, scene.width,
                                                      sceneHeight(scene));
    } else if (format == Format::pdf) {
        surface = cairo_pdf_surface_create_for_stream(appendBytes, &bytes, scene.width,
                                                      scene.pages.front().height);
    } else {
        const PixelSize size = pngSize(scene, pngDpi);
        if (!(pngDpi > 0) || size.width > maxPngSide || size.height > maxPngSide) {
            return "the picture is too large for a PNG at " + fixed(pngDpi, 0) +
                   " dpi: make it a .pdf or .svg";
        }
        scale = pngDpi / 72;
        surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, size.width, size.height);
    }
    cairo_t* cr = cairo_create(surface);
    prepare(cr);
    cairo_scale(cr, scale, scale);
    if (format == Format::pdf) {
        for (const Page& page : scene.pages) {
            cairo_pdf_surface_set_size(surface, scene.width, page.height);
            drawPage(cr, page);
            cairo_show_page(cr);
        }
    } else {
        drawStacked(cr, scene);
    }
    cairo_status_t status = cairo_status(cr);
    cairo_destroy(cr);
    if (format == Format::png && status == CAIRO_STATUS_SUCCESS) {
        cairo_surface_flush(surface);
        status = cairo_surface_write_to_png_stream(surface, appendBytes, &bytes);
    }
    cairo_surface_finish(surface);
    if (status == CAIRO_STATUS_SUCCESS) {
        status = cairo_surface_status(surface);
    }
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) {
        bytes.clear();
        return cairoError(status);
    }
    if (format == Format::svg) {
        addSvgTitle(scene, bytes);
    }
    return {};
}

std::string writeAtomically(const std::string& path, const std::string& bytes) {
    const auto failed = [&](int error) {
        return "cannot write " + path + ": " + std::strerror(error);
    };
    // A new name beside the final one, created with the mode any new file of the user gets.
    std::string temporary;
    int fd = -1;
    static std::atomic<unsigned> serial{0};
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temporary = path + ".partial-" + std::to_string(getpid()) + "-" +
                    std::to_string(serial.fetch_add(1));
        fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) {
            return failed(errno);
        }
    }
    if (fd < 0) {
        return failed(EEXIST);
    }
    int error = 0;
    std::size_t done = 0;
    while (error == 0 && done < bytes.size()) {
        const ssize_t written = write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0) {
            if (errno != EINTR) {
                error = errno;
            }
        } else {
            done += static_cast<std::size_t>(written);
        }
    }
    if (error == 0 && fsync(fd) != 0) {
        error = errno;
    }
    if (close(fd) != 0 && error == 0) {
        error = errno;
    }
    if (error == 0 && std::rename(temporary.c_str(), path.c_str()) != 0) {
        error = errno;
    }
    if (error != 0) {
        unlink(temporary.c_str());
        return failed(error);
    }
    return {};
}

} // namespace varnok::pictures
