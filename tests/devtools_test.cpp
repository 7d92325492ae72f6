// The DevTools client against a stand-in for the browser (devtools_fake_browser): text goes
// to the page and back whole, failures come back with the browser's reason, a screenshot
// arrives as the pixels of a known PNG, and events are handed out once, the oldest dropped
// when more are waiting than the client keeps.
#include "tools/xharness/devtools.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tools/xharness/subprocess.h"

namespace {

// Console messages as lines, "type: text".
std::vector<std::string> lines(const std::vector<devtools::ConsoleMessage>& messages) {
    std::vector<std::string> texts;
    for (const devtools::ConsoleMessage& message : messages) {
        texts.push_back(message.type + ": " + message.text);
    }
    return texts;
}

class DevtoolsClient : public ::testing::Test {
  protected:
    void SetUp() override {
        int commands = -1;
        int replies = -1;
        const pid_t pid =
            subprocess::spawnWithPipes({FAKE_BROWSER}, {}, -1, -1, devtools::BROWSER_READS,
                                       devtools::BROWSER_WRITES, commands, replies);
        ASSERT_GT(pid, 0) << "cannot start " << FAKE_BROWSER;
        std::string error;
        ASSERT_TRUE(devtools::start(pid, commands, replies, error)) << error;
    }

    void TearDown() override { devtools::stop(); }

    // The stand-in sends `console` console calls and `other` other events, then replies.
    static void emit(int32_t console, int32_t other) {
        nlohmann::json result;
        std::string error;
        ASSERT_TRUE(
            devtools::call("Test.emit", {{"console", console}, {"other", other}}, result, error))
            << error;
    }
};

TEST_F(DevtoolsClient, TextReachesThePageAndComesBackWhole) {
    const std::vector<std::pair<std::string, std::string>> texts = {
        {"quotes and backslashes", R"(say "\" and \\ and \u0041")"},
        {"control characters", "tab\there\nline\rreturn\x01\x1f"},
        {"a NUL, which also ends each message on the pipe", std::string("before\0after", 12)},
        {"two-, three- and four-byte UTF-8", "\xc3\xa9 \xe2\x9c\x93 \xf0\x9d\x84\x9e"},
        {"more than many reads of the pipe", std::string(300000, 'x') + "end"},
    };
    for (const auto& [name, text] : texts) {
        SCOPED_TRACE(name);
        EXPECT_EQ(devtools::evaluateString(text), text);
    }
}

TEST_F(DevtoolsClient, FailuresComeBackWithTheirReason) {
    nlohmann::json result;
    std::string error;
    EXPECT_FALSE(devtools::call("No.such", nullptr, result, error));
    EXPECT_EQ(error, "No.such: 'No.such' wasn't found");

    nlohmann::json value;
    EXPECT_FALSE(devtools::evaluate("throw", value, error));
    EXPECT_EQ(error, "Error: thrown");

    // Parameters that are no object (here a JSON string) are refused before they are sent.
    EXPECT_FALSE(devtools::call("Test.emit", "{\"console\":1}", result, error));
    EXPECT_EQ(error, "Test.emit: its parameters are no JSON object");

    // A reply that comes too late is not taken for the next command's.
    EXPECT_FALSE(devtools::call("Test.slow", {{"ms", 500}}, result, error, 50));
    EXPECT_EQ(error, "Test.slow: no reply within 50 ms");
    EXPECT_EQ(devtools::evaluateString("next"), "next");
}

TEST_F(DevtoolsClient, AScreenshotGivesThePixelsOfItsPng) {
    xserver::Image shot;
    std::string error;
    ASSERT_TRUE(devtools::screenshot(shot, error)) << error;
    EXPECT_EQ(shot.width, 3);
    EXPECT_EQ(shot.height, 4);
    const std::vector<uint32_t> expected = {
        0x0007FF, 0x461BCD, 0x8C2F9B,  // filtered Sub
        0x1E61D7, 0x6475A5, 0xAA8973,  // Up
        0x3CBBAF, 0x82CF7D, 0xC8E34B,  // Average
        0x5A1587, 0xA02955, 0xE63D23,  // Paeth
    };
    EXPECT_EQ(shot.rgb, expected);
}

TEST_F(DevtoolsClient, EventsAreHandedOutOnce) {
    ASSERT_NO_FATAL_FAILURE(emit(2, 3));
    EXPECT_EQ(lines(devtools::console()),
              (std::vector<std::string>{"log: message 0 Object", "log: message 1 Object"}));
    EXPECT_TRUE(devtools::console().empty());
    std::vector<int32_t> indices;
    for (const devtools::Event& event : devtools::events()) {
        EXPECT_EQ(event.method, "Test.happened");
        indices.push_back(event.params.value("index", -1));
    }
    EXPECT_EQ(indices, (std::vector<int32_t>{0, 1, 2}));
    EXPECT_TRUE(devtools::events().empty());

    ASSERT_NO_FATAL_FAILURE(emit(1, 1));
    devtools::clearEvents();
    EXPECT_TRUE(devtools::console().empty());
    EXPECT_TRUE(devtools::events().empty());
}

TEST_F(DevtoolsClient, OnlyTheLatestUnreadEventsAreKept) {
    const int32_t kept = static_cast<int32_t>(devtools::KEPT_MESSAGES);
    const int32_t sent = kept + 7;
    ASSERT_NO_FATAL_FAILURE(emit(sent, sent));
    const std::vector<devtools::ConsoleMessage> messages = devtools::console();
    ASSERT_EQ(messages.size(), devtools::KEPT_MESSAGES);
    EXPECT_EQ(messages.front().text, "message " + std::to_string(sent - kept) + " Object");
    EXPECT_EQ(messages.back().text, "message " + std::to_string(sent - 1) + " Object");
    const std::vector<devtools::Event> events = devtools::events();
    ASSERT_EQ(events.size(), devtools::KEPT_MESSAGES);
    EXPECT_EQ(events.front().params.value("index", -1), sent - kept);
    EXPECT_EQ(events.back().params.value("index", -1), sent - 1);
}

}  // namespace
