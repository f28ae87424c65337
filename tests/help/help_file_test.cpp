// The help file reader: decoding, checks of the topic text, statuses, hostile files and the index.
#include "help/help_window_settings.hpp"
#include "help_image.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace varnok::help {
namespace {

using test::Bytes;
using test::bytesOf;
using test::HelpImage;
using test::ImageTopic;
using test::openImage;
using test::soundImage;
using test::TempDir;

struct DecodeCase {
    const char* what;
    Bytes stored;
    std::size_t bufferSize;
    std::optional<std::string> decoded;
};

TEST(DecodeInPlace, DecodesOrRefusesTheStoredBytes) {
    std::array<std::uint8_t, 16> common{' ', 'e'};
    const DecodeCase cases[] = {
        {"the worked example", {0x10, 0x1F, 0x14}, 8, " eAe"},
        {"the smallest buffer that decodes in place", {0x10, 0x1F, 0x14}, 4, " eAe"},
        {"write position overtakes unread bytes", {0x10, 0x1F, 0x14}, 3, std::nullopt},
        {"an escape with its two nibbles", {0x1F, 0x04}, 8, "A "},
        {"an escape cut off after one nibble", {0x1F}, 8, std::nullopt},
        {"a filler nibble of 15", {0x10, 0xF1}, 8, std::nullopt},
        {"more text than the buffer holds", {0x10, 0x10}, 2, std::nullopt},
        {"no stored bytes", {}, 8, std::nullopt},
    };
    for (const DecodeCase& c : cases) {
        Bytes buffer(c.bufferSize, 0xAA);
        std::copy(c.stored.begin(), c.stored.end(),
                  buffer.end() - static_cast<long>(c.stored.size()));
        auto length = decodeInPlace(buffer, c.stored.size(), common);
        ASSERT_EQ(length.has_value(), c.decoded.has_value()) << c.what;
        if (length) {
            EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + static_cast<long>(*length)),
                      *c.decoded)
                << c.what;
        }
    }
}

TEST(DecodeInPlace, RefusesMoreStoredBytesThanTheBuffer) {
    Bytes buffer(4, 0);
    EXPECT_FALSE(decodeInPlace(buffer, 5, {}).has_value());
}

struct TextCase {
    const char* what;
    Bytes text;
    std::uint32_t topicCount;
    std::optional<std::size_t> length;
};

TEST(CheckTopicText, AcceptsSoundTextsAndRefusesBrokenOnes) {
    const TextCase cases[] = {
        {"plain text", bytesOf("ab\0"), 3, 3},
        {"the filler after the end code is ignored", bytesOf("ab\0x"), 3, 3},
        {"no end code", bytesOf("ab"), 3, std::nullopt},
        {"only the end code: no page", bytesOf("\0"), 3, std::nullopt},
        {"only page breaks: no page", bytesOf("\f\f\0"), 3, std::nullopt},
        {"a page break before text", bytesOf("\fa\0"), 3, 3},
        {"a cross-reference", bytesOf("\4\3\0\5see\5\0"), 3, 9},
        {"target 0 opens the index", bytesOf("\4\0\0\5index\5\0"), 3, 11},
        {"target bytes 5 and 12 are data", bytesOf("\4\5\14\5x\5\0"), 3077, 7},
        {"target bytes 13 and 0 are data", bytesOf("\4\15\0\5x\5\0"), 13, 7},
        {"a line break inside the visible text", bytesOf("\4\1\0\5a\rb\5\0"), 1, 9},
        {"a target above topicCount", bytesOf("\4\4\0\5see\5\0"), 3, std::nullopt},
        {"no opening delimiter", bytesOf("\4\1\0see\5\0"), 3, std::nullopt},
        {"no closing delimiter", bytesOf("\4\1\0\5see\0"), 3, std::nullopt},
        {"code 4 at the end", bytesOf("ab\4\1"), 3, std::nullopt},
        {"a special attribute in the visible text", bytesOf("\4\1\0\5s\1e\5\0"), 3, std::nullopt},
        {"a page break in the visible text", bytesOf("\4\1\0\5s\fe\5\0"), 3, std::nullopt},
    };
    for (const TextCase& c : cases) {
        EXPECT_EQ(checkTopicText(c.text, c.topicCount), c.length) << c.what;
    }
}

TEST(OpenHelpSource, OpensASoundFileWithTheWindowSettings) {
    HelpImage image = soundImage();
    image.windowWidth = 64;
    image.titleSize = 21;
    OpenedHelpFile opened = openImage(image);
    ASSERT_EQ(opened.status, statusOpened);
    const HelpWindowSettings window =
        settingsFor({1, 1, 20, 2, helpWindowColors}, opened.file.header());
    EXPECT_EQ(window.leftColumn, 1);
    EXPECT_EQ(window.topRow, 1);
    EXPECT_EQ(window.height, 20);
    EXPECT_EQ(window.width, 64);
    EXPECT_EQ(window.indexColumns, 2); // (64 - 4) / 20 = 3, capped at the 2 asked for
    EXPECT_EQ(window.colours, helpWindowColors);
    EXPECT_EQ(opened.file.topicBuffer().size(), image.safeBufferSize());
    EXPECT_TRUE(opened.file.hasIndex());
}

struct ColumnCase {
    int requested, width, titleSize, expected;
};

TEST(IndexColumns, FollowTheTitleSizeAndTheWidth) {
    const ColumnCase cases[] = {
        {2, 80, 0, 0},  {2, 80, 1, 0},  {2, 80, 30, 2}, {2, 80, 39, 2}, {2, 80, 40, 1},
        {2, 80, 77, 1}, {2, 80, 78, 0}, {2, 40, 10, 2}, {1, 40, 10, 1}, {0, 80, 10, 0},
    };
    for (const ColumnCase& c : cases) {
        EXPECT_EQ(indexColumnsFor(c.requested, c.width, c.titleSize), c.expected)
            << c.requested << " " << c.width << " " << c.titleSize;
    }
}

struct HeaderCase {
    const char* what;
    HelpImage image;
    int status;
};

HelpImage with(HelpImage image, void (*change)(HelpImage&)) {
    change(image);
    return image;
}

TEST(OpenHelpSource, RefusesBrokenHeadersAndTables) {
    const HeaderCase cases[] = {
        {"sound", soundImage(), statusOpened},
        {"27 bytes", with(soundImage(), [](HelpImage& i) { i.truncateTo = 27; }),
         statusShortHeader},
        {"empty", with(soundImage(), [](HelpImage& i) { i.truncateTo = 0; }), statusShortHeader},
        {"wrong signature", with(soundImage(), [](HelpImage& i) { i.signature[3] = '1'; }),
         statusInvalidFormat},
        {"28 bytes of header only", with(soundImage(), [](HelpImage& i) { i.truncateTo = 28; }),
         statusInvalidFormat},
        {"tables beyond the end",
         with(soundImage(),
              [](HelpImage& i) {
                  i.topicCount = 40;
                  i.truncateTo = 200;
              }),
         statusInvalidFormat},
        {"bufferSize 0", with(soundImage(), [](HelpImage& i) { i.bufferSize = 0; }),
         statusInvalidFormat},
        {"window width 4", with(soundImage(), [](HelpImage& i) { i.windowWidth = 4; }),
         statusInvalidFormat},
        {"window width 5", with(soundImage(), [](HelpImage& i) { i.windowWidth = 5; }),
         statusOpened},
        {"window width 80", with(soundImage(), [](HelpImage& i) { i.windowWidth = 80; }),
         statusOpened},
        {"window width 81", with(soundImage(), [](HelpImage& i) { i.windowWidth = 81; }),
         statusInvalidFormat},
        {"topicCount 10924",
         with(soundImage(),
              [](HelpImage& i) {
                  i.titleSize = 0;
                  i.topicCount = 10924;
              }),
         statusInvalidFormat},
        {"title table above 65535 bytes",
         with(soundImage(),
              [](HelpImage& i) {
                  i.titleSize = 7;
                  i.topicCount = 9363;
              }),
         statusInvalidFormat},
        {"title table of 65535 bytes",
         with(soundImage(),
              [](HelpImage& i) {
                  i.titleSize = 15;
                  i.topicCount = 4369;
              }),
         statusOpened},
        {"an index longer than the topics",
         with(soundImage(), [](HelpImage& i) { i.indexCount = 3; }), statusOpened},
    };
    for (const HeaderCase& c : cases) {
        EXPECT_EQ(openImage(c.image).status, c.status) << c.what;
    }
}

// A source whose every read fails, as a disk error would.
class FailingSource : public ByteSource {
public:
    std::uint64_t size() const override { return 1000; }
    int readAt(std::uint64_t, std::span<std::uint8_t>, std::size_t& got) const override {
        got = 0;
        return EIO;
    }
};

TEST(OpenHelpSource, AReadErrorGivesTheSystemsCode) {
    EXPECT_EQ(openHelpSource(std::make_unique<FailingSource>()).status, EIO);
}

TEST(LoadTopicText, PositionsBeyondSixteenBitsReachTheLastOfTheMostTopics) {
    HelpImage image;
    image.titleSize = 0;
    image.topicCount = static_cast<std::uint16_t>(maxTopicCount);
    image.topics.resize(maxTopicCount);
    for (ImageTopic& topic : image.topics) {
        topic.absent = true;
    }
    image.topics.back() = {"", bytesOf("last\0")};
    OpenedHelpFile opened = openImage(image);
    ASSERT_EQ(opened.status, statusOpened);
    ASSERT_TRUE(loadTopicText(opened.file, maxTopicCount));
    EXPECT_EQ(std::string(opened.file.topicText().begin(), opened.file.topicText().end()),
              std::string("last\0", 5));
    EXPECT_FALSE(loadTopicText(opened.file, maxTopicCount - 1));
}

struct TopicFault {
    const char* what;
    void (*breakIt)(HelpImage&);
};

TEST(LoadTopicText, ABrokenTopicCannotBeShownAndTheOthersStillCan) {
    const TopicFault faults[] = {
        {"no text", [](HelpImage& i) { i.topics[1].absent = true; }},
        {"storedLength 0", [](HelpImage& i) { i.topics[1].length = 0; }},
        {"storedLength above bufferSize",
         [](HelpImage& i) {
             i.topics[1].length = 200;
             i.bufferSize = 100;
         }},
        {"text beyond the file's end", [](HelpImage& i) { i.topics[1].offset = 5000; }},
        {"text inside the tables", [](HelpImage& i) { i.topics[1].offset = 30; }},
        {"decoded text longer than the buffer",
         [](HelpImage& i) {
             i.topics[1].text = Bytes(80, 'e');
             i.topics[1].text.push_back(0);
             i.bufferSize = 60;
         }},
        {"no end code", [](HelpImage& i) { i.topics[1].text = bytesOf("no end"); }},
        {"an empty text", [](HelpImage& i) { i.topics[1].text = bytesOf("\0"); }},
        {"a filler of 15",
         [](HelpImage& i) {
             i.topics[1].stored = Bytes{0xB7, 0xF3};
         }},
        {"an escape cut off",
         [](HelpImage& i) {
             i.topics[1].stored = Bytes{0xB7, 0x1F};
         }},
        {"a cross-reference to topic 3 of 2",
         [](HelpImage& i) { i.topics[1].text = bytesOf("\4\3\0\5x\5\0"); }},
        {"a cross-reference without its end",
         [](HelpImage& i) { i.topics[1].text = bytesOf("\4\1\0\0"); }},
        {"a title length above titleSize - 1", [](HelpImage& i) { i.topics[1].titleLength = 20; }},
    };
    for (const TopicFault& fault : faults) {
        HelpImage image = soundImage();
        image.bufferSize = 100;
        fault.breakIt(image);
        OpenedHelpFile opened = openImage(image);
        ASSERT_EQ(opened.status, statusOpened) << fault.what;
        EXPECT_FALSE(loadTopicText(opened.file, 2)) << fault.what;
        EXPECT_TRUE(opened.file.topicText().empty()) << fault.what;
        EXPECT_TRUE(loadTopicText(opened.file, 1)) << fault.what;
    }
}

TEST(LoadTopicText, RefusesTopicNumbersOutOfRange) {
    OpenedHelpFile opened = openImage(soundImage());
    EXPECT_FALSE(loadTopicText(opened.file, 0));
    EXPECT_FALSE(loadTopicText(opened.file, 3));
    EXPECT_TRUE(loadTopicText(opened.file, 2));
    EXPECT_EQ(opened.file.loadedTopic(), 2);
}

TEST(LoadTopicText, DecodesInTheTightestSafeBuffer) {
    HelpImage image = soundImage();
    Bytes text = image.topics[0].text;
    std::size_t stored = image.storedOf(image.topics[0]).size();
    image.bufferSize = static_cast<std::uint16_t>(text.size() + stored);
    OpenedHelpFile opened = openImage(image);
    ASSERT_TRUE(loadTopicText(opened.file, 1));
    EXPECT_EQ(Bytes(opened.file.topicText().begin(), opened.file.topicText().end()), text);
}

TEST(ReadTopicTitle, ReadsTitlesAndRefusesBrokenOnes) {
    HelpImage image = soundImage();
    image.topics.push_back({"", bytesOf("x\0")});
    image.topics[1].titleLength = 20;
    OpenedHelpFile opened = openImage(image);
    EXPECT_EQ(readTopicTitle(opened.file, 1), "First");
    EXPECT_EQ(readTopicTitle(opened.file, 2), std::nullopt);
    EXPECT_EQ(readTopicTitle(opened.file, 3), "");
    EXPECT_EQ(readTopicTitle(opened.file, 4), std::nullopt);

    image.titleSize = 0;
    OpenedHelpFile untitled = openImage(image);
    EXPECT_EQ(readTopicTitle(untitled.file, 1), "");
    EXPECT_FALSE(untitled.file.hasIndex());
}

struct IndexCase {
    const char* what;
    void (*change)(HelpImage&);
    std::optional<std::vector<std::string>> labels;
};

TEST(ReadIndexTables, ListsTheEntriesOrLeavesTheIndexOut) {
    const IndexCase cases[] = {
        {"sound", [](HelpImage&) {}, std::vector<std::string>{" Second", " First"}},
        {"no entries", [](HelpImage& i) { i.index.clear(); }, std::nullopt},
        {"indexCount above topicCount", [](HelpImage& i) { i.indexCount = 3; }, std::nullopt},
        {"an entry of 0",
         [](HelpImage& i) {
             i.index = {2, 0};
         },
         std::nullopt},
        {"an entry above topicCount", [](HelpImage& i) { i.index = {3}; }, std::nullopt},
        {"no titles", [](HelpImage& i) { i.titleSize = 0; }, std::nullopt},
        {"titles too wide for one column", [](HelpImage& i) { i.titleSize = 58; }, std::nullopt},
        {"a broken title shows blank", [](HelpImage& i) { i.topics[0].titleLength = 99; },
         std::vector<std::string>{" Second", " "}},
    };
    for (const IndexCase& c : cases) {
        HelpImage image = soundImage();
        c.change(image);
        OpenedHelpFile opened = openImage(image);
        ASSERT_EQ(opened.status, statusOpened) << c.what;
        auto index = readIndexTables(opened.file);
        ASSERT_EQ(index.has_value(), c.labels.has_value()) << c.what;
        if (index) {
            EXPECT_EQ(index->labels, *c.labels) << c.what;
            EXPECT_EQ(index->topics.size(), c.labels->size()) << c.what;
        }
    }
}

TEST(CloseHelpFile, EmptiesTheHandleAndMayBeRepeated) {
    OpenedHelpFile opened = openImage(soundImage());
    ASSERT_TRUE(loadTopicText(opened.file, 1));
    closeHelpFile(opened.file);
    EXPECT_FALSE(opened.file.isOpen());
    EXPECT_TRUE(opened.file.topicBuffer().empty());
    EXPECT_FALSE(loadTopicText(opened.file, 1));
    EXPECT_EQ(readTopicTitle(opened.file, 1), std::nullopt);
    closeHelpFile(opened.file);
    HelpFile empty;
    closeHelpFile(empty);
    EXPECT_FALSE(empty.isOpen());
}

TEST(HelpHistory, KeepsTheNineteenLatestTopics) {
    HelpHistory history;
    for (std::uint16_t topic = 1; topic <= 21; ++topic) {
        history.push({topic, 1, -1});
    }
    EXPECT_EQ(history.size(), HelpHistory::capacity);
    EXPECT_EQ(history.pop()->topic, 21);
    for (int i = 0; i < 17; ++i) {
        history.pop();
    }
    EXPECT_EQ(history.pop()->topic, 3);
    EXPECT_FALSE(history.pop().has_value());
}

TEST(OpenFailureMessage, NamesEachStatus) {
    const std::pair<int, const char*> cases[] = {
        {statusNotFound, "Help file vrnhELP.HLP not found"},
        {statusShortHeader, "Unexpected end of file reading vrnHELP.HLP"},
        {statusInvalidFormat, "Help file has invalid format"},
        {statusNoMemory, "Insufficient heap space available"},
        {EACCES, "Help initialization error 13"},
        {EIO, "Help initialization error 5"},
    };
    for (const auto& [status, message] : cases) {
        EXPECT_EQ(openFailureMessage(status), message);
    }
}

// Files on disk: the statuses as openHelpFile gives them for a name it searches for.
class OpenFromDisk : public ::testing::Test {
protected:
    OpenedHelpFile open() { return openHelpFile(dir.file("vrnHELP.HLP"), SearchPlaces{}); }
    TempDir dir;
};

TEST_F(OpenFromDisk, GivesTheStatusOfEachKindOfFile) {
    EXPECT_EQ(open().status, statusNotFound);
    std::filesystem::create_directory(dir.file("vrnHELP.HLP"));
    EXPECT_EQ(open().status, statusNotFound) << "a directory is not the file";
    std::filesystem::remove(dir.file("vrnHELP.HLP"));
    dir.write("vrnHELP.HLP", Bytes(27, 'T'));
    EXPECT_EQ(open().status, statusShortHeader);
    dir.write("vrnHELP.HLP", Bytes(40, 'T'));
    EXPECT_EQ(open().status, statusInvalidFormat);
    dir.write("vrnHELP.HLP", soundImage().bytes());
    EXPECT_EQ(open().status, statusOpened);
}

TEST_F(OpenFromDisk, OpensAReadOnlyFile) {
    std::string path = dir.write("vrnHELP.HLP", soundImage().bytes());
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    OpenedHelpFile opened = open();
    ASSERT_EQ(opened.status, statusOpened);
    EXPECT_TRUE(loadTopicText(opened.file, 1));
}

// An unreadable file gives the system's EACCES. Root reads everything, so as root the open is
// tried in a child that has given up root.
TEST_F(OpenFromDisk, AnUnreadableFileGivesTheSystemsCode) {
    std::string path = dir.write("vrnHELP.HLP", soundImage().bytes());
    ASSERT_EQ(::chmod(path.c_str(), 0000), 0);
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    if (::geteuid() != 0) {
        EXPECT_EQ(open().status, EACCES);
        return;
    }
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
            ::_exit(255);
        }
        ::_exit(open().status & 0xFF);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 255) {
        GTEST_SKIP() << "running as root and cannot drop to an unprivileged user here";
    }
    EXPECT_EQ(WEXITSTATUS(status), EACCES);
}

} // namespace
} // namespace varnok::help
