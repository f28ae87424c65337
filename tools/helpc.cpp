// varnok_helpc: compiles the help sources into vrnHELP.HLP, or dumps a help file back as source.
#include "help_dump.hpp"
#include "help_source.hpp"
#include "help_writer.hpp"

#include <fstream>
#include <iostream>
#include <sstream>

namespace {

const char* const usage = "usage: varnok_helpc -o OUTPUT.HLP SOURCE...\n"
                          "       varnok_helpc --dump FILE.HLP\n";

bool readFile(const std::string& name, std::string& text) {
    std::ifstream in(name, std::ios::binary);
    if (!in) {
        return false;
    }
    std::ostringstream all;
    // An empty file sets the fail bit on all, not on in; the text is then simply empty and the
    // read still counts as successful.
    all << in.rdbuf();
    text = all.str();
    return true;
}

// Writes beside the output first and renames, so that a failed build never leaves half a file.
bool writeFile(const std::string& name, const varnok::helpc::Bytes& bytes) {
    std::string temporary = name + ".tmp";
    {
        // The inner block closes the stream before the rename, since some platforms refuse to
        // rename an open file.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        // Flushing brings out errors of buffered writes. A file that could not be opened is caught
        // here as well, as its stream has already failed.
        if (!out.flush()) {
            return false;
        }
    }
    return std::rename(temporary.c_str(), name.c_str()) == 0;
}

int dump(const std::string& path) {
    varnok::helpc::DumpResult result = varnok::helpc::dumpHelpFile(path);
    // The text holds the error message on failure and the dumped source otherwise.
    if (!result.ok) {
        std::cerr << path << ": " << result.text << "\n";
        return 1;
    }
    std::cout << result.text;
    return 0;
}

int compile(const std::string& output, const std::vector<std::string>& inputs) {
    std::vector<varnok::helpc::SourceFile> files;
    for (const std::string& input : inputs) {
        varnok::helpc::SourceFile file{input, {}};
        if (!readFile(input, file.text)) {
            std::cerr << input << ":0: cannot be read\n";
            return 1;
        }
        files.push_back(std::move(file));
    }
    varnok::helpc::ParsedSources parsed = varnok::helpc::parseHelpSources(files);
    // All parse errors are printed before giving up, whereas writeHelpFile reports only the first
    // problem it meets.
    for (const varnok::helpc::SourceError& error : parsed.errors) {
        std::cerr << error.text() << "\n";
    }
    if (!parsed.errors.empty()) {
        return 1;
    }
    auto written = varnok::helpc::writeHelpFile(parsed.source);
    if (auto* error = std::get_if<varnok::helpc::SourceError>(&written)) {
        std::cerr << error->text() << "\n";
        return 1;
    }
    if (!writeFile(output, std::get<varnok::helpc::Bytes>(written))) {
        std::cerr << output << ":0: cannot be written\n";
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 2 && args[0] == "--dump") {
        return dump(args[1]);
    }
    // At least three arguments means the option, the output and one source.
    if (args.size() >= 3 && args[0] == "-o") {
        return compile(args[1], std::vector<std::string>(args.begin() + 2, args.end()));
    }
    std::cerr << usage;
    return 2;
}
