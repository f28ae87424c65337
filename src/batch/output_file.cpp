// Writing a batch's output so that an interrupted or failed run never leaves a partial file under
// the name asked for.
#include "output_file.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace varnok::batch {

bool OutputFile::open(const std::string& path, std::string& error) {
    if (path.empty()) {
        file_ = stdout;
        return true;
    }
    finalPath_ = path;
    // A device or a pipe (-o /dev/null, -o /dev/stdout) is written as it is: renaming a temporary
    // file over it would replace it with a plain file.
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        file_ = std::fopen(path.c_str(), "w");
        if (file_ == nullptr) {
            error = "cannot write " + path + ": " + std::strerror(errno);
            return false;
        }
        direct_ = true;
        return true;
    }
    std::size_t slash = path.rfind('/');
    std::string directory = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    tempPath_ = directory + "." + base + ".XXXXXX";
    int fd = ::mkstemp(tempPath_.data());
    if (fd < 0) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        tempPath_.clear();
        return false;
    }
    // mkstemp makes the file private; the finished file gets the usual permissions.
    mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    file_ = ::fdopen(fd, "w");
    if (file_ == nullptr) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        ::close(fd);
        std::remove(tempPath_.c_str());
        tempPath_.clear();
        return false;
    }
    return true;
}

bool OutputFile::close(bool complete, std::string& error) {
    bool ok = std::fflush(file_) == 0 && std::ferror(file_) == 0;
    if (direct_ || !tempPath_.empty()) {
        ok = std::fclose(file_) == 0 && ok;
        file_ = nullptr;
    }
    if (tempPath_.empty()) {
        if (complete && !ok) {
            error = "cannot write " + (finalPath_.empty() ? "the output" : finalPath_);
        }
        return ok || !complete;
    }
    if (complete && ok && std::rename(tempPath_.c_str(), finalPath_.c_str()) == 0) {
        tempPath_.clear();
        return true;
    }
    if (complete) {
        error = "cannot write " + finalPath_ + ": " + std::strerror(errno);
    }
    std::remove(tempPath_.c_str());
    tempPath_.clear();
    return !complete;
}

OutputFile::~OutputFile() {
    if (file_ != nullptr && file_ != stdout) {
        std::fclose(file_);
    }
    if (!tempPath_.empty()) {
        std::remove(tempPath_.c_str());
    }
}

} // namespace varnok::batch
