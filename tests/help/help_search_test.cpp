// Where the help file is looked for: the candidates in order, and which one is found on disk.
#include "help_image.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

namespace varnok::help {
namespace {

using test::Bytes;
using test::soundImage;
using test::TempDir;

struct CandidateCase {
    const char* what;
    SearchPlaces places;
    std::vector<std::string> candidates;
};

TEST(HelpFileCandidates, ComeInSearchOrder) {
    const std::string name = "vrnHELP.HLP";
    const CandidateCase cases[] = {
        {"the name alone", {}, {name}},
        {"the program's directory",
         {"/opt/varnok/bin/varnok", {}, {}},
         {name, "/opt/varnok/bin/vrnHELP.HLP", "/opt/varnok/share/varnok/vrnHELP.HLP"}},
        {"a program path without a directory", {"varnok", {}, {}}, {name}},
        {"a relative program path keeps its ..",
         {"bin/varnok", {}, {}},
         {name, "bin/vrnHELP.HLP", "bin/../share/varnok/vrnHELP.HLP"}},
        {"PATH pieces, empty ones skipped, a trailing / kept single",
         {{}, ":/usr/bin::/home/me/bin/:", {}},
         {name, "/usr/bin/vrnHELP.HLP", "/home/me/bin/vrnHELP.HLP"}},
        {"a relative PATH piece", {{}, ".", {}}, {name, "./vrnHELP.HLP"}},
        {"the data directory last",
         {"/a/varnok", "/b", "/usr/share/varnok"},
         {name, "/a/vrnHELP.HLP", "/b/vrnHELP.HLP", "/share/varnok/vrnHELP.HLP",
          "/usr/share/varnok/vrnHELP.HLP"}},
        {"an empty data directory is no place", {{}, {}, ""}, {name}},
    };
    for (const CandidateCase& c : cases) {
        EXPECT_EQ(helpFileCandidates(name, c.places), c.candidates) << c.what;
    }
    EXPECT_TRUE(helpFileCandidates("", {"/a/b", "/c", "/d"}).empty()) << "an empty name";
}

TEST(HelpFileCandidates, APathPieceOfAnyLengthIsJoinedWhole) {
    std::string longPiece = "/" + std::string(20000, 'd');
    auto candidates = helpFileCandidates("vrnHELP.HLP", {{}, longPiece + ":/x", {}});
    ASSERT_EQ(candidates.size(), 3u);
    EXPECT_EQ(candidates[1], longPiece + "/vrnHELP.HLP");
    EXPECT_FALSE(findHelpFile("vrnHELP.HLP", {{}, longPiece, {}}).found);
}

TEST(RunningProgramPath, IsTheTestProgramItself) {
    std::string path = runningProgramPath();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.substr(path.rfind('/') + 1), "varnok_help_tests");
}

// Four directories, the current directory among them; each test puts the file where it needs it.
class SearchOnDisk : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* sub : {"cwd", "prog", "path1", "path2", "data"}) {
            std::filesystem::create_directories(dir.file(sub));
        }
        oldDirectory = std::filesystem::current_path();
        std::filesystem::current_path(dir.file("cwd"));
    }
    void TearDown() override { std::filesystem::current_path(oldDirectory); }

    SearchPlaces places() const {
        return {dir.file("prog/varnok"), dir.file("path1") + "::" + dir.file("path2") + "/",
                dir.file("data")};
    }
    void put(const std::string& where) const {
        dir.write(where + "/vrnHELP.HLP", soundImage().bytes());
    }
    std::string found() const {
        FoundHelpFile result = findHelpFile("vrnHELP.HLP", places());
        return result.found ? result.fullName : "(not found)";
    }

    TempDir dir;
    std::filesystem::path oldDirectory;
};

TEST_F(SearchOnDisk, TheFirstPlaceThatHasTheFileWins) {
    EXPECT_EQ(found(), "(not found)");
    EXPECT_EQ(findHelpFile("vrnHELP.HLP", places()).fullName, "vrnHELP.HLP");
    put("data");
    EXPECT_EQ(found(), dir.file("data/vrnHELP.HLP"));
    put("path2");
    EXPECT_EQ(found(), dir.file("path2/vrnHELP.HLP"));
    put("path1");
    EXPECT_EQ(found(), dir.file("path1/vrnHELP.HLP"));
    put("prog");
    EXPECT_EQ(found(), dir.file("prog/vrnHELP.HLP"));
    put("cwd");
    EXPECT_EQ(found(), "vrnHELP.HLP");
}

TEST_F(SearchOnDisk, ADirectoryNamedLikeTheFileIsPassedOver) {
    std::filesystem::create_directory(dir.file("cwd/vrnHELP.HLP"));
    std::filesystem::create_directory(dir.file("prog/vrnHELP.HLP"));
    put("path2");
    EXPECT_EQ(found(), dir.file("path2/vrnHELP.HLP"));
    OpenedHelpFile opened = openHelpFile("vrnHELP.HLP", places());
    EXPECT_EQ(opened.status, statusOpened);
}

// An installed tree moved to another prefix: bin/varnok finds share/varnok/vrnHELP.HLP beside it
// although the compiled-in data directory names the old place, and that place still counts last.
TEST_F(SearchOnDisk, AMovedInstallFindsTheShareDirectoryBesideItsBin) {
    std::filesystem::create_directories(dir.file("moved/bin"));
    std::filesystem::create_directories(dir.file("moved/share/varnok"));
    const SearchPlaces moved{dir.file("moved/bin/varnok"), {}, dir.file("data")};
    put("data");
    EXPECT_EQ(findHelpFile("vrnHELP.HLP", moved).fullName, dir.file("data/vrnHELP.HLP"));
    put("moved/share/varnok");
    FoundHelpFile found = findHelpFile("vrnHELP.HLP", moved);
    ASSERT_TRUE(found.found);
    EXPECT_TRUE(
        std::filesystem::equivalent(found.fullName, dir.file("moved/share/varnok/vrnHELP.HLP")));
}

TEST_F(SearchOnDisk, AFileFoundInPathOpens) {
    put("path1");
    OpenedHelpFile opened = openHelpFile("vrnHELP.HLP", places());
    ASSERT_EQ(opened.status, statusOpened);
    EXPECT_EQ(readTopicTitle(opened.file, 1), "First");
}

} // namespace
} // namespace varnok::help
